// Runs the micro benchmarks in a home of their own: the classes under test log through the
// process's logger, which must not write into the user's data folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class ScratchHome {
public:
    ScratchHome()
    {
        std::string pattern = (fs::temp_directory_path() / "chx-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::cerr << "chx_micro_bench: cannot make a scratch folder\n";
            std::exit(1);
        }
        root_ = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const fs::path folder = root_ / name;
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

private:
    fs::path root_;
};

} // namespace

int main(int argc, char** argv)
{
    ScratchHome home;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
