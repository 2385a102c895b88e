// The question "is this working copy ours?" that the core server asks a few times for every
// recorded change, and Watchpost's filter for every reported item: remembered, it must cost
// nothing next to the commit it guards (milliseconds). Asked of the library each time, as it
// was before the answer was remembered, for comparison.
#include "RunProgram.h"
#include "platform/svn/WorkingCopyOwnership.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A tracked folder's own working copy as the core server lays it out (a checkout of its own
// local path), holding burst/d0/f0.txt; made once.
struct TrackedFolder {
    fs::path repository;
    fs::path folder;
    std::string uuid;
};

const TrackedFolder& trackedFolder()
{
    static const TrackedFolder made = [] {
        const fs::path root = fs::temp_directory_path() / "ownership-answer";
        TrackedFolder tracked{root / "repository", root / "home" / "docs", {}};
        const fs::path source = root / "import";
        fs::create_directories(source / "burst" / "d0");
        std::ofstream(source / "burst" / "d0" / "f0.txt") << "committed\n";
        chxtest::runProgramOrThrow({"svnadmin", "create", tracked.repository.string()});
        const std::string url = "file://" + tracked.repository.string() + tracked.folder.string();
        chxtest::runProgramOrThrow({"svn", "import", "-q", "-m", "files", source.string(), url});
        chxtest::runProgramOrThrow({"svn", "checkout", "-q", url, tracked.folder.string()});
        tracked.uuid = chxtest::runProgramOrThrow({"svnlook", "uuid", tracked.repository.string()});
        while (!tracked.uuid.empty() && tracked.uuid.back() == '\n')
            tracked.uuid.pop_back();
        return tracked;
    }();
    return made;
}

void askWhetherOurs(benchmark::State& state, bool remembered)
{
    const TrackedFolder& tracked = trackedFolder();
    const platform::WorkingCopyOwnership ownership(platform::historyRepositoryAt(tracked.repository, tracked.uuid));
    const std::string file = (tracked.folder / "burst" / "d0" / "f0.txt").string();
    if (!ownership.isOurs(file)) {
        state.SkipWithError("the tracked folder's working copy is not taken for ours");
        return;
    }
    for (auto _ : state) {
        if (!remembered)
            ownership.forget();
        benchmark::DoNotOptimize(ownership.isOurs(file));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WorkingCopyOwnership_isOurs_remembered(benchmark::State& state) { askWhetherOurs(state, true); }
BENCHMARK(BM_WorkingCopyOwnership_isOurs_remembered)->Unit(benchmark::kMicrosecond);

void BM_WorkingCopyOwnership_isOurs_askedOfTheLibrary(benchmark::State& state) { askWhetherOurs(state, false); }
BENCHMARK(BM_WorkingCopyOwnership_isOurs_askedOfTheLibrary)->Unit(benchmark::kMicrosecond);

// Watchpost's filter asks whether an item lies in a checkout of the user's below the job folder.
void BM_WorkingCopyOwnership_userCheckoutBelow_remembered(benchmark::State& state)
{
    const TrackedFolder& tracked = trackedFolder();
    const platform::WorkingCopyOwnership ownership(platform::historyRepositoryAt(tracked.repository, tracked.uuid));
    const std::string folder = (tracked.folder / "burst" / "d0").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(ownership.userCheckoutBelow(folder, tracked.folder.string()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkingCopyOwnership_userCheckoutBelow_remembered)->Unit(benchmark::kMicrosecond);

} // namespace
