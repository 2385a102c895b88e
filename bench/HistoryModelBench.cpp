// Lookglass's folder history with a long history: 2,000 children and 20,000 revisions.
//   BM_FatHistoryModel_Build        builds the model from histories held in process (time, peak MiB)
//   BM_FatHistoryModel_SelectPoints steps through every point, then jumps about (time per point)
//   BM_DirTreeViewModel_Reload      the list's whole reload through the fake core server on a
//                                   private bus, with the longest time the UI thread was busy
#include "FakeServer.h"
#include "PrivateBus.h"

#include "lookglass/history/DirTreeViewModel.h"
#include "lookglass/history/FatHistoryModel.h"

#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The first ITEMS revisions each bring in one child in order; later revisions pick children at
// random.
constexpr int ITEMS = 2000;
constexpr int REVISIONS = 20000;
const std::wstring FOLDER = L"/home/ann/docs";

std::wstring childName(int item) { return L"file" + std::to_wstring(item) + L".txt"; }

// A history like a busy folder's: each revision changes one to three children, now and then
// one is deleted and added again, every 500th revision is a tag.
std::vector<RevisionInfo> generatedHistoryNewestFirst()
{
    // Fixed seeds make every run produce the same history.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> item(0, ITEMS - 1);
    std::vector<RevisionInfo> oldestFirst;
    oldestFirst.reserve(REVISIONS);
    std::vector<bool> exists(ITEMS, false);
    for (int number = 1; number <= REVISIONS; ++number) {
        const bool tag = number % 500 == 0;
        RevisionInfo revision(L"ann", tag ? L"6:property changed" : L"1:modified", number, 1600000000 + number * 60, 0);
        // Revisions 1 to 2000 change only child number - 1; later ones change 1 + number % 3
        // random children, e.g. revision 2001 changes one child and revision 2002 changes two.
        const int changes = number <= ITEMS ? 1 : 1 + number % 3;
        for (int c = 0; c < changes; ++c) {
            const int k = number <= ITEMS ? number - 1 : item(random);
            // Action 2 for a child that is not present and 1 for one that is; on every 97th
            // revision a present child gets 3 and then counts as absent, so its next change gets 2
            // again.
            int action = exists[static_cast<std::size_t>(k)] ? 1 : 2;
            if (action == 1 && number % 97 == 0)
                action = 3;
            exists[static_cast<std::size_t>(k)] = action != 3;
            const FileLocation path(FOLDER + L"/" + childName(k));
            revision.getEntries().emplace_back(path, path, action);
        }
        oldestFirst.push_back(std::move(revision));
    }
    // Reversed into newest-first order, the order in which getAllDirectoryRevisions hands them
    // out.
    return {oldestFirst.rbegin(), oldestFirst.rend()};
}

// Delegate that answers from memory without a bus, so Build and SelectPoints time the model alone.
class HeldHistory : public RepositoryBrowserDelegate {
public:
    // Generated once per instance, so each benchmark that makes a HeldHistory pays for its own
    // generation before timing.
    std::vector<RevisionInfo> newestFirst = generatedHistoryNewestFirst();
    TrackedObjectRecord getTrackedObject(const FileLocation& path) override { return TrackedObjectRecord(path.toString()); }
    bool getAllDirectoryRevisions(const TrackedObjectRecord&, std::vector<RevisionInfo>& list) override
    {
        // Appends to list rather than replacing it, and always reports success.
        list.insert(list.end(), newestFirst.begin(), newestFirst.end());
        return true;
    }
    bool getAllDirectoryTags(const TrackedObjectRecord&, DirectoryTagMap& tags) override
    {
        // Tags at revisions 499, 999, ..., 19,999, each on child number % ITEMS, e.g. 999 tags
        // file999.txt and 2499 tags file499.txt.
        for (int number = 499; number < REVISIONS; number += 500)
            tags[number][FileLocation(FOLDER + L"/" + childName(number % ITEMS))] = {number, L"tag"};
        return true;
    }
};

class HeldJob : public TrackingJobManagerDelegate {
public:
    TrackingJob getTrackingForJob(const FileLocation&) override
    {
        TrackingJob job(1);
        job.setPath(FileLocation(FOLDER));
        return job;
    }
};

class AllInSync : public TrackedObjectManagerDelegate {
public:
    ErrorData isInSync(const TrackedObjectRecord&, bool& inSync) override
    {
        inSync = true;
        return {};
    }
};

// Number after the given label in /proc/self/status, in KiB; 0 when no line starts with it.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::char_traits<char>::length(field), nullptr, 10);
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
void resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_FatHistoryModel_Build(benchmark::State& state)
{
    HeldHistory history;
    HeldJob jobs;
    AllInSync objects;
    double peakMiB = 0;
    for (auto _ : state) {
        resetPeakMemory();
        // Resident size before building; the peak and kept figures are differences from it, so
        // memory held before the model is left out.
        const long before = statusKiB("VmRSS:");
        FatHistoryModel model(FOLDER, history, jobs, objects, false);
        benchmark::DoNotOptimize(model.count());
        // Largest peak over all iterations, e.g. a VmHWM of 612,000 KiB against 500,000 KiB before
        // gives about 109 MiB.
        peakMiB = std::max(peakMiB, (statusKiB("VmHWM:") - before) / 1024.0);
        state.counters["points"] = model.count();
        state.counters["items"] = static_cast<double>(model.items().size());
        state.counters["kept MiB"] = (statusKiB("VmRSS:") - before) / 1024.0;
    }
    state.counters["peak MiB"] = peakMiB;
}
BENCHMARK(BM_FatHistoryModel_Build)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FatHistoryModel_SelectPoints(benchmark::State& state)
{
    HeldHistory history;
    HeldJob jobs;
    AllInSync objects;
    FatHistoryModel model(FOLDER, history, jobs, objects, false);
    std::mt19937 random(3);
    // Random jumps cover -1 through count() - 1, the same span the stepping loop reaches through p
    // - 1 when p is 0.
    std::uniform_int_distribution<int> point(-1, model.count() - 1);
    std::int64_t selected = 0;
    for (auto _ : state) {
        // Stepping one by one, as the slider does, then jumping as a date choice does.
        for (int p = 0; p < model.count(); ++p) {
            benchmark::DoNotOptimize(model.itemStatesAt(p).data());
            benchmark::DoNotOptimize(model.changedItems(p - 1, p).size());
        }
        for (int jump = 0; jump < 1000; ++jump)
            benchmark::DoNotOptimize(model.itemStatesAt(point(random)).data());
        // Counts every point visited, steps and jumps together, for the items-per-second figure.
        selected += model.count() + 1000;
    }
    state.SetItemsProcessed(selected);
}
BENCHMARK(BM_FatHistoryModel_SelectPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same generated history in the fake server's wire form: for each revision a list of number,
// date, 0, author, kind, an empty field and its entries coded as path<>path<>action, with the
// entries joined by <>.
chxtest::FakeValue wireHistory()
{
    chxtest::FakeValue::List revisions;
    for (const RevisionInfo& revision : generatedHistoryNewestFirst()) {
        std::string coded;
        for (const RevisionEntry& entry : revision.getEntries()) {
            if (!coded.empty())
                coded += "<>";
            const std::string path = entry.getPath().toUTF8();
            coded += path + "<>" + path + "<>" + std::to_string(entry.getAction());
        }
        revisions.push_back(chxtest::FakeValue::list({revision.getRevision(), revision.getDate(), 0, "ann",
                                                      std::string(revision.isTagRevision() ? "6:property changed" : "1:modified"),
                                                      "", coded}));
    }
    return chxtest::FakeValue(revisions);
}

void BM_DirTreeViewModel_Reload(benchmark::State& state)
{
    chxtest::PrivateBus bus;
    chxtest::FakeServer core(chxtest::coreServerAddress());
    const std::string folder = StringUtil::convertToUTF8(FOLDER);
    // Canned answers the fake server gives for these five methods; the history answer holds the
    // whole generated history.
    core.answer("getTrackingForJob", {chxtest::FakeValue::list({1, folder, 0, 0, 0, chxtest::FakeValue::list({0, 0, 0, 0, ""})})});
    core.answer("getTrackedObject", {chxtest::FakeValue::list({folder, "", chxtest::FakeValue::list({0, 0, 1, "", "", "", ""})})});
    core.answer("getAllDirectoryRevisions", {wireHistory(), 1});
    core.answer("getAllDirectoryTags", {"", 1});
    core.answer("isInSync", {1, chxtest::FakeValue::list({"", 0})});

    DirTreeViewModel list;
    double longestBusyMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        // A 5 ms ticker on the UI thread. Ticks fire only while the event loop turns, so a gap far
        // beyond 5 ms between two ticks shows the thread was busy.
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        sinceTick.start();
        list.setPath(FOLDER);
        longestBusyMs = std::max(longestBusyMs, longest);
        state.counters["rows"] = list.rootRowCount();
        state.counters["points"] = list.versionCount();
    }
    // The longest time between two 5 ms ticks of a UI-thread timer while the list loaded.
    state.counters["UI gap ms"] = longestBusyMs;
}
BENCHMARK(BM_DirTreeViewModel_Reload)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char* argv[])
{
    // A home of its own, offscreen: the list model needs a GUI application.
    std::string pattern = (std::filesystem::temp_directory_path() / "chx-lookglass-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    // Each variable gets its own owner-only folder under the temporary folder, removed at the end,
    // so the run leaves the user's home and runtime folders alone.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::filesystem::path folder = std::filesystem::path(pattern) / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        setenv(name, folder.c_str(), 1);
    }
    // Offscreen platform, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The QApplication is made before any benchmark runs and outlives them all.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // Errors while removing the folder are ignored, and the exit code is 0 either way.
    std::filesystem::remove_all(pattern, ignored);
    return 0;
}
