// The working-copy status query that Watchpost's event filter makes for each change, deletion
// and rename: its cost must not grow with the number of files in the path's folder (a burst
// fills folders with thousands).
#include "watchpost/SvnAdapterImpl.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

void run(const std::string& command)
{
    if (std::system((command + " >/dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string shellQuoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// A working copy whose folder "d" holds `files` committed files f0.txt, f1.txt, ...; one per
// size, made once.
const fs::path& workingCopyWithFolderOf(int files)
{
    static std::map<int, fs::path> made;
    if (const auto found = made.find(files); found != made.end())
        return found->second;
    const fs::path root = fs::temp_directory_path() / ("svn-status-" + std::to_string(files));
    const fs::path source = root / "import" / "d";
    fs::create_directories(source);
    for (int i = 0; i < files; ++i)
        std::ofstream(source / ("f" + std::to_string(i) + ".txt")) << "committed\n";
    run("svnadmin create " + shellQuoted(root / "repository"));
    const std::string url = "file://" + (root / "repository").string();
    run("svn import -q -m files " + shellQuoted(root / "import") + " " + shellQuoted(url));
    run("svn checkout -q " + shellQuoted(url) + " " + shellQuoted(root / "wc"));
    return made.emplace(files, root / "wc").first->second;
}

void BM_SvnAdapterImpl_getFileObjectState(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const fs::path& workingCopy = workingCopyWithFolderOf(files);
    SvnAdapterImpl adapter(FileLocation((workingCopy.parent_path() / "repository").wstring()));
    if (!adapter.init()) {
        state.SkipWithError("the Subversion client did not start");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        TrackedObjectRecord record((workingCopy / "d" / ("f" + std::to_string(next) + ".txt")).wstring());
        next = (next + 1) % files;
        if (adapter.getFileObjectState(record) != SvnAdapter::SUCCESS) {
            state.SkipWithError("status query failed");
            return;
        }
        benchmark::DoNotOptimize(record.getRevisionInfo().getStatus());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["files_in_folder"] = files;
}
BENCHMARK(BM_SvnAdapterImpl_getFileObjectState)->Arg(100)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
