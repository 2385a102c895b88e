#pragma once

// The stand-in core server started by the private bus in a temporary home, driven through the
// common library's delegates as the system's own programs drive it, and the tracked folder
// compared with what the repository holds.
#include "FolderComparison.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace chxtest {

class EndToEndTest : public testing::Test {
protected:
    // A loaded machine may take long to start the programs and record a commit; nothing here
    // depends on how long it takes.
    static constexpr std::chrono::seconds LIMIT{60};

    EndToEndTest()
    {
        PathUtil::forgetCachedPaths();
        // The programs echo their log to the output the bus hands them, the test's own.
        TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=2\n");
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
    }

    static std::wstring wide(const std::filesystem::path& path) { return StringUtil::convertFromUTF8(path.string()); }
    static std::string narrow(const std::wstring& text) { return StringUtil::convertToUTF8(text); }

    // Makes the repository and tracks the folder with all its subfolders.
    ErrorData trackWithSubfolders()
    {
        EXPECT_TRUE(admin.createNewRepository(FileLocation(wide(repository))));
        TrackingOptions recursive;
        recursive.getFilterList().setTrackRecursively(true);
        int id = 0;
        return jobs.createTrackingJob(FileLocation(wide(folder)), recursive, id);
    }

    // Empty once the newest revision holds exactly what the folder holds.
    std::string differences()
    {
        return differencesFromNewestRevision(repository, folder, environment.tempDir() / "exported");
    }
    bool waitUntilRecorded()
    {
        return waitFor([&] { return differences().empty(); }, LIMIT, std::chrono::milliseconds(500));
    }

    TestEnvironment environment;
    PrivateBus bus;
    std::filesystem::path repository = environment.dataHome() / "Chronodex/repository";
    std::filesystem::path folder = environment.root() / "docs";
    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
};

} // namespace chxtest
