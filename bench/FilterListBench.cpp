#include "zbcommon/FileLocation.h"
#include "zbcommon/FilterList.h"
#include "zbcommon/TrackingJob.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

FilterCriteriaPtr rule(const std::wstring& pattern, bool include)
{
    FilterCriteriaPtr made = createFilterCriteria(L"file-name");
    made->setPattern(pattern);
    made->setInclude(include);
    return made;
}

// Paths a recursive job sees in a working day: sources, build output, editor leftovers.
std::vector<FileLocation> samplePaths()
{
    const wchar_t* names[] = {L"src/main.cpp", L"src/util/strings.h", L"build/obj/main.o", L"docs/notes.txt",
                              L"~lock.report.odt", L".hidden/config", L"data/2024/march/sales.csv",
                              L"tmp/scratch.tmp"};
    std::vector<FileLocation> paths;
    for (const wchar_t* name : names)
        paths.emplace_back(std::wstring(L"/home/user/work/") + name);
    return paths;
}

// Range(0): the number of user rules besides the two system rules.
void BM_FilterList_isExcluded(benchmark::State& state)
{
    TrackingJob job(1);
    job.setPath(FileLocation(L"/home/user/work"));
    FilterList& list = job.getOptions().getFilterList();
    list.setTrackRecursively(true);
    const int userRules = static_cast<int>(state.range(0));
    for (int i = 0; i < userRules; ++i) {
        // Mostly name patterns, some folder rules, none of which match the sample paths, so
        // every rule is consulted: the worst case for a path that ends with the fallback.
        const std::wstring pattern = i % 5 == 4 ? L"/generated" + std::to_wstring(i) + L"/"
                                                : L"*.ext" + std::to_wstring(i);
        list.addFilter(rule(pattern, false));
    }
    const std::vector<FileLocation> paths = samplePaths();
    for (auto _ : state) {
        for (const FileLocation& path : paths)
            benchmark::DoNotOptimize(list.isExcluded(path));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_FilterList_isExcluded)->Arg(0)->Arg(50);

} // namespace
