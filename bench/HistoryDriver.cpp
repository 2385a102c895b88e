// Drives the real core server for bench/run.py's history measurement, through the common
// library's delegates as the system's own programs do.
// Usage: chx_history_driver track <repository> <folder>   makes the repository and tracks the
//                                                         folder with all its subfolders
//        chx_history_driver quit                           ends the core server and Watchpost
#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/TrackingOptions.h"
#include "zbcommon/WatchpostDelegate.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace {

int track(const char* repository, const char* folder)
{
    SystemAdminDelegate admin;
    if (!admin.createNewRepository(FileLocation(StringUtil::convertFromUTF8(repository)))) {
        std::cerr << "the core server did not make the repository\n";
        return 1;
    }
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    TrackingJobManagerDelegate jobs;
    int id = 0;
    const ErrorData result = jobs.createTrackingJob(FileLocation(StringUtil::convertFromUTF8(folder)), recursive, id);
    if (result.code != 0) {
        std::cerr << "the core server did not track the folder: " << StringUtil::convertToUTF8(result.message)
                  << "\n";
        return 1;
    }
    return 0;
}

int quit()
{
    SystemAdminDelegate().quitHubworks();
    WatchpostDelegate().quit();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "track") == 0)
            return track(argv[2], argv[3]);
        if (argc == 2 && std::strcmp(argv[1], "quit") == 0)
            return quit();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: chx_history_driver track <repository> <folder> | quit\n";
    return 2;
}
