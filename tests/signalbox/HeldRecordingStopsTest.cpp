// Which notice a folder shows when several programs tell of its recording (the core server and
// Watchpost), each through a bus connection of its own: the stop that still holds, until none
// does; a program that ends takes its stops along.
#include "signalbox/HeldRecordingStops.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/RecordingNotices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Two distinct teller ids written as unique bus connection names, one per program that tells of
// recording.
const std::string WATCHPOST = ":1.7";
const std::string SERVER = ":1.9";

HeldRecordingStops::Notice noticeOf(const std::wstring& richText)
{
    // The parse result is dereferenced unchecked, so every rich text built here must parse.
    return {*RecordingNoticeText::parse(richText), QString::fromStdWString(richText)};
}

HeldRecordingStops::Notice stop(const std::wstring& folder, const std::wstring& problem)
{
    // The remedy is a fixed line; described prints only the first line of the text, the problem.
    return noticeOf(RecordingNotices::stoppedText(folder, problem, L"Do this."));
}

// "again <folder>", "untracked <folder>", "stop <folder>: <problem>", or "-" for no change.
std::string described(const std::optional<HeldRecordingStops::Notice>& notice)
{
    // An empty optional from told means the folder's shown notice does not change.
    if (!notice)
        return "-";
    const RecordingNoticeText& text = notice->text;
    const std::string folder = platform::toUtf8(text.folder);
    // Untracked is checked before stop, so a no-longer-tracked notice is never read as a
    // resumption.
    if (text.untracked)
        return "untracked " + folder;
    if (!text.stop)
        return "again " + folder;
    return "stop " + folder + ": " + platform::toUtf8(text.lines.at(0));
}

// One event told to HeldRecordingStops; problem is used only by Stop, and folder is ignored for
// Ended.
struct Step {
    enum Kind { Stop, Again, Untracked, Ended };
    Step(std::string whoTells, Kind what, std::wstring where, std::wstring why = {})
        : teller(std::move(whoTells)), kind(what), folder(std::move(where)), problem(std::move(why))
    {
    }
    std::string teller;
    Kind kind;
    std::wstring folder;
    std::wstring problem;
};

// What the last step changes: for a notice, its folder's new notice; for a teller's end, each
// folder's new notice ("withdraw <folder>" when none holds).
std::vector<std::string> run(HeldRecordingStops& held, const std::vector<Step>& steps)
{
    std::vector<std::string> changed;
    for (const Step& step : steps) {
        // Cleared at each step, so only the last step's changes are returned; earlier steps just
        // build up held's state.
        changed.clear();
        switch (step.kind) {
        case Step::Stop:
            changed.push_back(described(held.told(step.teller, stop(step.folder, step.problem))));
            break;
        case Step::Again:
            changed.push_back(described(held.told(step.teller, noticeOf(RecordingNotices::recordingAgainText(step.folder)))));
            break;
        case Step::Untracked:
            changed.push_back(described(held.told(step.teller, noticeOf(RecordingNotices::noLongerTrackedText(step.folder)))));
            break;
        case Step::Ended:
            // Each pair is a folder the ended teller had stopped, with the notice that holds there
            // now, or an empty one when none does.
            for (const auto& [folder, holding] : held.tellerEnded(step.teller))
                changed.push_back(holding ? described(holding) : "withdraw " + platform::toUtf8(folder));
            break;
        }
    }
    return changed;
}

TEST(HeldRecordingStops, AFolderShowsTheStopThatStillHoldsUntilNoneDoes)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lastChanges;
    };
    // For example, in "an older stop ends under the newest", WATCHPOST stops /a and then SERVER
    // stops /a, so "Full." is shown. WATCHPOST's resumption then leaves "Full." holding, and the
    // result is "-". A resumption with no held stop still yields "again /a".
    const std::vector<Case> cases{
        {"a stop's end", {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {WATCHPOST, Step::Again, L"/a"}}, {"again /a"}},
        {"the end of a stop told to an earlier Signalbox", {{SERVER, Step::Again, L"/a"}}, {"again /a"}},
        {"the newest stop ends while another program's holds",
         {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {SERVER, Step::Stop, L"/a", L"Full."}, {SERVER, Step::Again, L"/a"}},
         {"stop /a: Limit."}},
        {"an older stop ends under the newest",
         {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {SERVER, Step::Stop, L"/a", L"Full."}, {WATCHPOST, Step::Again, L"/a"}},
         {"-"}},
        {"no longer tracked while another program's stop holds",
         {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {SERVER, Step::Stop, L"/a", L"Full."}, {SERVER, Step::Untracked, L"/a"}},
         {"stop /a: Limit."}},
        {"a program's newer stop of a folder replaces its own",
         {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {WATCHPOST, Step::Stop, L"/a", L"FUSE."}, {WATCHPOST, Step::Again, L"/a"}},
         {"again /a"}},
        {"a program that ends takes back its stops",
         {{WATCHPOST, Step::Stop, L"/a", L"Limit."}, {WATCHPOST, Step::Stop, L"/b", L"Limit."}, {SERVER, Step::Stop, L"/c", L"Full."},
          {WATCHPOST, Step::Ended, L""}},
         {"withdraw /a", "withdraw /b"}},
        {"a program that ends leaves another's stop of the folder",
         {{SERVER, Step::Stop, L"/a", L"Full."}, {WATCHPOST, Step::Stop, L"/a", L"Limit."}, {WATCHPOST, Step::Ended, L""}},
         {"stop /a: Full."}},
        {"a program that ended told nothing", {{SERVER, Step::Stop, L"/a", L"Full."}, {WATCHPOST, Step::Ended, L""}}, {}},
    };
    for (const Case& c : cases) {
        // A fresh HeldRecordingStops per case, so no case sees another's stops.
        HeldRecordingStops held;
        EXPECT_EQ(run(held, c.steps), c.lastChanges) << c.name;
    }
}

// A notification service that starts anew is shown the stop of every folder stopped now.
TEST(HeldRecordingStops, EveryFolderStoppedNowIsHeldWithItsNewestStop)
{
    HeldRecordingStops held;
    // /b is stopped by both tellers and WATCHPOST's newer "FUSE." wins. /c is stopped and then
    // resumed, so it is not held. SERVER's stop names the empty folder.
    run(held, {{WATCHPOST, Step::Stop, L"/a", L"Limit."},
               {SERVER, Step::Stop, L"/b", L"Full."},
               {WATCHPOST, Step::Stop, L"/b", L"FUSE."},
               {WATCHPOST, Step::Stop, L"/c", L"Limit."},
               {WATCHPOST, Step::Again, L"/c"},
               {SERVER, Step::Stop, L"", L"Watchpost keeps ending."}});
    std::vector<std::string> stopped;
    for (const HeldRecordingStops::Notice& notice : held.held())
        stopped.push_back(described(notice));
    // The expected order puts the empty folder first, then /a and /b.
    EXPECT_EQ(stopped, (std::vector<std::string> {"stop : Watchpost keeps ending.", "stop /a: Limit.", "stop /b: FUSE."}));
}

} // namespace
