// Emblems of a tracked folder of many files opened in the file manager: the built module loaded
// by the test host, the folder shown the way the file manager shows it (one file at a time),
// against the stand-in core server on a private bus. Measures the time until every emblem is
// known and the longest time the main loop stood still, for a first opening (every answer asked
// of the core server) and a second one (answers known).
//
// Usage: chx_pathbadge_bench [--files N]   (default 10000)
#include "FolderView.h"
#include "ModuleHost.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

FileLocation location(const fs::path& path) { return FileLocation(StringUtil::convertFromUTF8(path.string())); }

// The machine's load (first three fields of /proc/loadavg): stalls are wall-clock gaps, so a
// loaded machine's scheduling shows in them.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Opening {
    double emblemsKnownMs;
    double longestStallMs;
    double longestUpdateCallMs;
    double longestUpdateCallCpuMs;
};

Opening openFolder(NautilusInfoProvider* provider, const std::vector<fs::path>& paths)
{
    chxtest::FolderView view(provider, paths);
    chxtest::StallMeter stalls;
    const auto start = Clock::now();
    view.open();
    const bool done = chxtest::runMainLoopUntil(
        [&] {
            if (!view.settled())
                return false;
            for (const fs::path& path : paths) {
                if (view.emblemsOf(path).empty())
                    return false;
            }
            return true;
        },
        std::chrono::minutes(10));
    const auto elapsed = Clock::now() - start;
    if (!done)
        throw std::runtime_error("not every emblem arrived");
    return {milliseconds(elapsed), std::chrono::duration<double, std::milli>(stalls.longest()).count(),
            std::chrono::duration<double, std::milli>(view.longestUpdateCall()).count(),
            std::chrono::duration<double, std::milli>(view.longestUpdateCallCpu()).count()};
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::stoi(argv[i + 1]);
    }
    try {
        chxtest::TestEnvironment environment;
        PathUtil::forgetCachedPaths();
        chxtest::PrivateBus bus;
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        SystemAdminDelegate admin;
        TrackingJobManagerDelegate jobs;
        const fs::path folder = environment.root() / "docs";
        fs::create_directories(folder);
        if (!admin.createNewRepository(location(environment.dataHome() / "Chronodex/repository")))
            throw std::runtime_error("no repository");
        TrackingOptions options;
        options.getFilterList().setTrackRecursively(true);
        int id = 0;
        if (jobs.createTrackingJob(location(folder), options, id).code != 0)
            throw std::runtime_error("tracking failed");
        // The files come after the job: what the emblem asks of the core server does not
        // depend on what its repository holds.
        std::vector<fs::path> paths;
        for (int i = 0; i < files; ++i) {
            paths.push_back(folder / ("file" + std::to_string(i) + ".txt"));
            chxtest::TestEnvironment::writeFile(paths.back(), "x\n");
        }

        chxtest::ModuleHost host(CHX_PATHBADGE_MODULE);
        const Opening first = openFolder(host.infoProvider(), paths);
        const Opening second = openFolder(host.infoProvider(), paths);
        std::printf("files                  %d\n", files);
        for (const auto& [name, opening] : {std::pair{"first opening ", first}, std::pair{"second opening", second}})
            std::printf("%s   emblems known %.0f ms, longest main-loop stall %.2f ms, "
                        "longest update call %.3f ms (CPU %.3f ms)\n",
                        name, opening.emblemsKnownMs, opening.longestStallMs, opening.longestUpdateCallMs,
                        opening.longestUpdateCallCpuMs);
        std::printf("load average           %s\n", loadAverage().c_str());
        host.shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "chx_pathbadge_bench: " << error.what() << '\n';
        return 1;
    }
}
