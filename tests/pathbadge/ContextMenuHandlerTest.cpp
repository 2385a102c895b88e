// The context-menu handler's decisions from given facts, its commands as they leave it, the
// helper program's command line, and the delayed start of tracking when everything fails.
#include "pathbadge/core/AsyncStartTracking.h"
#include "pathbadge/core/HelperRequest.h"
#include "pathbadge/core/ZBShExt.h"

#include "WaitFor.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/TimeUtil.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace pathbadge;
using testing::ElementsAre;

// Answers every path with the same scripted facts; an empty optional stands for facts not known
// yet, and the handler then offers no menu.
class ScriptedFacts : public MenuFactsSource {
public:
    std::optional<MenuFacts> factsFor(const std::wstring&) override { return facts; }
    std::optional<MenuFacts> facts;
};

class RecordingRunner : public MenuCommandRunner {
public:
    // Keeps every command in the order the handler runs them, so tests read back() for the latest
    // choice.
    void run(const MenuCommand& command) override { commands.push_back(command); }
    std::vector<MenuCommand> commands;
};

class RecordingMenu : public ContextMenuSink {
public:
    // Flattens the entries to one text each: a separator becomes "-" and a disabled entry is
    // bracketed. One expected vector then checks both wording and enabled state. Each call
    // replaces the labels of the call before.
    void insertPopup(unsigned position, const std::wstring& title, const std::vector<MenuEntry>& entries) override
    {
        ++popups;
        this->position = position;
        this->title = title;
        labels.clear();
        for (const MenuEntry& entry : entries)
            labels.push_back(entry.kind == MenuEntry::Kind::Separator ? L"-"
                             : entry.enabled                          ? entry.label
                                                                      : L"[" + entry.label + L"]");
    }
    int popups = 0;
    unsigned position = 0;
    std::wstring title;
    std::vector<std::wstring> labels;
};

// Every job made here has id 7, so a command carrying id 7 shows it came from these facts; an
// inactive job is paused.
TrackingJob jobAt(const std::wstring& folder, bool active)
{
    TrackingJob job(7);
    job.setPath(FileLocation(folder));
    if (!active)
        job.setPaused();
    return job;
}

// Facts for the job's own folder /docs, tracked, with an object record that has no companion path.
MenuFacts jobFolderFacts(bool active)
{
    MenuFacts facts;
    facts.job = jobAt(L"/docs", active);
    facts.itemTracked = true;
    facts.object = TrackedObjectRecord(L"/docs");
    return facts;
}

// The facts of the tracked file /docs/a.txt, before its revisions or tags.
MenuFacts trackedFileFacts()
{
    MenuFacts facts;
    facts.job = jobAt(L"/docs", true);
    facts.itemTracked = true;
    facts.object = TrackedObjectRecord(L"/docs/a.txt", L"file:///repo/docs/a.txt");
    facts.objectIsFile = true;
    return facts;
}

class ContextMenuHandler : public testing::Test {
protected:
    // Inserts at position 3 with identifiers 100..200 unless a test narrows them; the position is
    // what the sink later reports.
    platform::HRESULT query(RecordingMenu& menu, unsigned first = 100, unsigned last = 200, unsigned flags = 0)
    {
        return handler.QueryContextMenu(menu, 3, first, last, flags);
    }

    ScriptedFacts facts;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    // The handler's third argument answers whether the configuration exists; true here, while one
    // case below builds a handler answering false.
    CZBShExt handler{facts, runner, [] { return true; }};
};

TEST_F(ContextMenuHandler, ASecondQueryForgetsTheCommandsAndTheJobOfTheFirst)
{
    ASSERT_EQ(handler.Initialize({L"/docs"}), platform::S_OK);
    facts.facts = jobFolderFacts(true);
    RecordingMenu first;
    // Five labels but four identifiers: the separator takes none, so Pause is offset 0, History 1,
    // Tag 2 and Exclude 3.
    EXPECT_EQ(query(first), 4);
    EXPECT_THAT(first.labels, ElementsAre(L"Pause Tracking...", L"-", L"History...", L"Tag current...",
                                          L"Exclude from tracking"));

    // The job was paused meanwhile: the same handler asked again offers resuming at offset 0.
    facts.facts = jobFolderFacts(false);
    RecordingMenu second;
    EXPECT_EQ(query(second), 4);
    ASSERT_EQ(handler.InvokeCommand(0), platform::S_OK);
    ASSERT_EQ(runner->commands.size(), 1u);
    EXPECT_EQ(runner->commands[0].code, COMMAND_RESUME);
    EXPECT_EQ(runner->commands[0].job.getId(), 7);

    // Now only including is offered: the first menu's offsets and its job are gone.
    MenuFacts excluded;
    excluded.job = jobAt(L"/docs", true);
    facts.facts = excluded;
    RecordingMenu third;
    EXPECT_EQ(query(third), 1);
    EXPECT_THAT(third.labels, ElementsAre(L"Include into tracking"));
    // Offset 3 was valid in the first menu; this menu has one command, so the old offset is
    // refused.
    EXPECT_EQ(handler.InvokeCommand(3), platform::E_INVALIDARG);
    ASSERT_EQ(handler.InvokeCommand(0), platform::S_OK);
    EXPECT_EQ(runner->commands.back().code, COMMAND_INCLUDE);
    // These facts still name job 7, yet the include command carries job id 0 and no valid object.
    EXPECT_EQ(runner->commands.back().job.getId(), 0);
    EXPECT_FALSE(runner->commands.back().object.isValid());
}

TEST_F(ContextMenuHandler, NoMenuWhereNoneIsWanted)
{
    facts.facts = jobFolderFacts(true);
    struct Case {
        const char* what;
        std::vector<std::wstring> selection;
        unsigned first, last, flags;
        bool configured;
    };
    const Case cases[] = {
        {"the default item only", {L"/docs"}, 100, 200, CMF_DEFAULTONLY, true},
        {"fewer than 20 identifiers", {L"/docs"}, 100, 119, 0, true},
        {"no configuration file", {L"/docs"}, 100, 200, 0, false},
    };
    for (const Case& item : cases) {
        // Each case gets its own handler so its configuration answer applies.
        CZBShExt local(facts, runner, [&] { return item.configured; });
        local.Initialize(item.selection);
        RecordingMenu menu;
        EXPECT_EQ(local.QueryContextMenu(menu, 0, item.first, item.last, item.flags), 0) << item.what;
        EXPECT_EQ(menu.popups, 0) << item.what;
    }
    // Facts not known yet, or the core server not reached.
    handler.Initialize({L"/docs"});
    facts.facts.reset();
    RecordingMenu unknown;
    EXPECT_EQ(query(unknown), 0);
    facts.facts = MenuFacts();
    // Facts that exist but say the core server was not reached also give no menu.
    facts.facts->reached = false;
    RecordingMenu unreached;
    EXPECT_EQ(query(unreached), 0);
    EXPECT_EQ(unknown.popups + unreached.popups, 0);
    // An empty selection is refused at initialization.
    EXPECT_EQ(handler.Initialize({}), platform::E_INVALIDARG);
}

TEST_F(ContextMenuHandler, RevisionItemsCarryTheirRevisionsAndUnknownVerbsAreRefused)
{
    handler.Initialize({L"/docs/a.txt"});
    MenuFacts file = trackedFileFacts();
    file.taggedOnly = true;
    file.tags = {RevisionTag(4, L"A"), RevisionTag(9, L"B"), RevisionTag(12, L"C")};
    facts.facts = file;
    RecordingMenu menu;
    // Six identifiers: three revision items and three commands, the separator again taking none.
    // Tags are listed newest first: C, B, A.
    EXPECT_EQ(query(menu, 100, 200), 6);
    EXPECT_EQ(menu.title, L"Chronodex");
    EXPECT_EQ(menu.position, 3u);
    EXPECT_THAT(menu.labels, ElementsAre(L"Revision C", L"Revision B", L"Revision A", L"-", L"History...",
                                         L"Tag current...", L"Exclude from tracking"));

    ASSERT_EQ(handler.InvokeCommand(0), platform::S_OK);
    // The first item is tag C on revision 12, and its command carries revision 13, the tag's
    // revision plus one.
    EXPECT_EQ(runner->commands.back().revision, 13);
    EXPECT_EQ(runner->commands.back().object.getCompanionPath(), FileLocation(L"file:///repo/docs/a.txt"));
    EXPECT_EQ(handler.InvokeCommand(0x10000), platform::E_INVALIDARG); // a verb text
    // The query returned 6, so offsets run 0..5 and 6 was never handed out; refused offsets run no
    // command.
    EXPECT_EQ(handler.InvokeCommand(6), platform::E_INVALIDARG);       // never handed out
    EXPECT_EQ(runner->commands.size(), 1u);

    // Several items: no revision items, and every command greyed.
    handler.Initialize({L"/docs/a.txt", L"/docs/b.txt"});
    RecordingMenu several;
    EXPECT_EQ(query(several), 3);
    EXPECT_THAT(several.labels, ElementsAre(L"[History...]", L"[Tag current...]", L"[Exclude from tracking]"));
}

// Three changes within a minute (two within a second) and two tags of one name: the user must
// tell the items apart; the other items keep their plain text.
TEST_F(ContextMenuHandler, ItemsThatWouldReadAlikeGetWhatTellsThemApart)
{
    handler.Initialize({L"/docs/a.txt"});
    MenuFacts file = trackedFileFacts();
    // Rounds now down to a whole minute. Revision 15 falls at second 41, revisions 14 and 13 share
    // second 7, and 12 lies an hour earlier.
    const std::int64_t minute = TimeUtil::now() / 60 * 60;
    const auto revision = [](int number, std::int64_t date) { return RevisionInfo(L"", L"", number, date, 0); };
    file.revisions = {revision(15, minute + 41), revision(14, minute + 7), revision(13, minute + 7),
                      revision(12, minute - 3600)};
    facts.facts = file;
    const auto plain = [](std::int64_t time) { return L"Revision " + TimeUtil::getRevisionDateTimeString(time); };
    const std::wstring date = L"Revision " + TimeUtil::getRevisionDateString(minute) + L" ";
    // The first five characters of the minute's time text, which the three close revisions share.
    const std::wstring clock = TimeUtil::getRevisionTimeString(minute).substr(0, 5);
    RecordingMenu menu;
    query(menu);
    // Revision 15 is told apart by its seconds alone. Revisions 14 and 13 share even the second,
    // so each gets its number. Revision 12 keeps the plain date and time.
    EXPECT_THAT(menu.labels, ElementsAre(date + clock + L":41", date + clock + L" (revision 14)",
                                         date + clock + L" (revision 13)", plain(minute - 3600), L"-",
                                         L"History...", L"Tag current...", L"Exclude from tracking"));
    // Each item still views or restores its own revision.
    ASSERT_EQ(handler.InvokeCommand(2), platform::S_OK);
    // Offset 2 is the third item; for revisions the command carries the revision number itself,
    // 13, with no plus one.
    EXPECT_EQ(runner->commands.back().revision, 13);

    file.revisions.clear();
    file.taggedOnly = true;
    file.tags = {RevisionTag(4, L"A"), RevisionTag(9, L"A"), RevisionTag(12, L"C")};
    facts.facts = file;
    RecordingMenu tagged;
    query(tagged);
    // Both tags named A get the revision their items carry, tag revision plus one: 9 becomes 10
    // and 4 becomes 5. Tag C, alone in its name, stays plain.
    EXPECT_THAT(tagged.labels, ElementsAre(L"Revision C", L"Revision A (revision 10)", L"Revision A (revision 5)", L"-",
                                           L"History...", L"Tag current...", L"Exclude from tracking"));
}

// Facts that only tell the job holding the item (its own are still on their way): the item's
// commands without revisions, or including it when the job leaves it out.
TEST_F(ContextMenuHandler, ProvisionalFactsGiveTheCommandsTheJobAlreadyDecides)
{
    struct Case {
        const wchar_t* path;
        bool tracked;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {L"/docs/a.txt", true, {L"History...", L"Tag current...", L"Exclude from tracking"}},
        {L"/docs", true, {L"Pause Tracking...", L"-", L"History...", L"Tag current...", L"Exclude from tracking"}},
        {L"/docs/run.log", false, {L"Include into tracking"}},
    };
    for (const Case& item : cases) {
        handler.Initialize({item.path});
        MenuFacts provisional;
        provisional.provisional = true;
        provisional.job = jobAt(L"/docs", true);
        provisional.itemTracked = item.tracked;
        facts.facts = provisional;
        RecordingMenu menu;
        query(menu);
        // Narrows the wide path one character at a time, only for the failure message.
        EXPECT_EQ(menu.labels, item.expected) << std::string(item.path, item.path + wcslen(item.path));
    }
}

// Nothing in the user's own checkout is recorded: its items get no revisions, no include or
// exclude, and history and tag commands that carry the checkout (to say why there is nothing).
TEST_F(ContextMenuHandler, ItemsOfALeftOutCheckoutOfferOnlyWhatSaysWhy)
{
    const std::vector<std::wstring> sayWhy{L"History...", L"Tag current..."};
    struct Case {
        const wchar_t* what;
        const wchar_t* path;
        bool tracked; // by the job's rules
        bool provisional;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {L"a file in the checkout", L"/docs/theirs/a.txt", true, false, sayWhy},
        {L"the checkout's own folder", L"/docs/theirs", true, false, sayWhy},
        {L"a file the job's rules exclude", L"/docs/theirs/run.log", false, false, sayWhy},
        {L"known from the emblem's answer", L"/docs/theirs/b.txt", true, true, sayWhy},
        {L"the job folder in a checkout around it",
         L"/docs",
         true,
         false,
         {L"Pause Tracking...", L"-", L"History...", L"Tag current..."}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.what, item.what + wcslen(item.what)));
        handler.Initialize({item.path});
        MenuFacts leftOut = trackedFileFacts();
        // No tracked-object record, as nothing in the checkout is recorded.
        leftOut.object = TrackedObjectRecord();
        leftOut.itemTracked = item.tracked;
        leftOut.provisional = item.provisional;
        leftOut.leftOutCheckout = L"/docs/theirs";
        facts.facts = leftOut;
        RecordingMenu menu;
        query(menu);
        EXPECT_EQ(menu.labels, item.expected);
    }

    handler.Initialize({L"/docs/theirs/a.txt"});
    // Even with an object record present, a left-out checkout reduces the menu to two commands:
    // offset 0 is History and offset 1 is Tag.
    MenuFacts leftOut = trackedFileFacts();
    leftOut.leftOutCheckout = L"/docs/theirs";
    facts.facts = leftOut;
    RecordingMenu menu;
    EXPECT_EQ(query(menu), 2);
    for (unsigned offset : {0u, 1u}) {
        ASSERT_EQ(handler.InvokeCommand(offset), platform::S_OK);
        EXPECT_EQ(runner->commands.back().code, offset == 0 ? COMMAND_HISTORY : COMMAND_TAG);
        EXPECT_EQ(runner->commands.back().leftOutCheckout, L"/docs/theirs");
        // The command carries the selected item's path, which the helper's explanation names.
        EXPECT_EQ(runner->commands.back().path, L"/docs/theirs/a.txt");
    }
    // The next menu, outside the checkout, opens the history as ever.
    facts.facts = trackedFileFacts();
    RecordingMenu tracked;
    query(tracked);
    ASSERT_EQ(handler.InvokeCommand(0), platform::S_OK);
    // The checkout does not linger: a later menu's command carries an empty checkout.
    EXPECT_EQ(runner->commands.back().leftOutCheckout, L"");
}

TEST(HelperRequest, TheCommandLineCarriesEveryTextAsOneArgument)
{
    // Texts with shell characters and quotes, a newline and a non-ASCII letter, and a path with a
    // space plus an empty companion path. Each must survive the trip to arguments and back
    // unchanged.
    const HelperRequest requests[] = {
        HelperBox{HelperBox::Kind::Information, L"Started tracking of folder /home/ann/my docs; rm -rf \"$HOME\""},
        HelperBox{HelperBox::Kind::Error, L"Sorry, but I was unable to complete the operation.\nNo folder \u00e9"},
        HelperViewOrRestore{L"/home/ann/a b.txt", L"", 12},
    };
    for (const HelperRequest& request : requests) {
        const std::optional<HelperRequest> back = parseHelperArguments(helperArguments(request));
        ASSERT_TRUE(back);
        EXPECT_EQ(helperArguments(*back), helperArguments(request));
    }
    EXPECT_THAT(helperArguments(requests[0]),
                ElementsAre("--information", "Started tracking of folder /home/ann/my docs; rm -rf \"$HOME\""));
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {}, {"--information"}, {"--view-or-restore", "0", "/a", ""}, {"--view-or-restore", "3x", "/a", ""},
             {"--view-or-restore", "3", "", ""}, {"--open", "/a"}})
        EXPECT_FALSE(parseHelperArguments(wrong)) << testing::PrintToString(wrong);
}

// ---- the delayed start of tracking ----

class RecordingHelper : public HelperLauncher {
public:
    void launch(const HelperRequest& request) override
    {
        // launch may be called from the tracking thread while the test reads requests(), so both
        // take the mutex.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    std::vector<HelperRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        // Hands out a copy taken under the lock, so the caller can read it while launches go on.
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<HelperRequest> requests_;
};

class FailingJobs : public TrackingJobManagerDelegate {
public:
    explicit FailingJobs(bool communication) : communication_(communication) {}
    // Always throws. The flag chooses a communication failure with the server-unavailable code, or
    // an ordinary runtime error.
    ErrorData createTrackingJobWithDefaults(const FileLocation&, int&) override
    {
        if (communication_)
            throw CommunicationException("Failed make COM call", platform::RPC_S_SERVER_UNAVAILABLE);
        throw std::runtime_error("no memory left");
    }

private:
    bool communication_;
};

TEST(AsyncStartTracking, NoFailureLeavesItsThreadAndTheUserIsTold)
{
    // Three ways to fail: a communication exception, another exception, and the factory itself
    // throwing bad_alloc before any delegate exists.
    const std::function<std::unique_ptr<TrackingJobManagerDelegate>()> factories[] = {
        [] { return std::make_unique<FailingJobs>(true); },
        [] { return std::make_unique<FailingJobs>(false); },
        []() -> std::unique_ptr<TrackingJobManagerDelegate> { throw std::bad_alloc(); },
    };
    for (const auto& factory : factories) {
        auto helper = std::make_shared<RecordingHelper>();
        AsyncStartTracking::launch(FileLocation(L"/docs"), helper, factory);
        // launch returns before the work is done, so the test polls until the helper records a
        // request; on timeout the assertion stops the loop.
        ASSERT_TRUE(chxtest::waitFor([&] { return !helper->requests().empty(); }));
        const std::vector<HelperRequest> requests = helper->requests();
        const auto* box = std::get_if<HelperBox>(&requests[0]);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->kind, HelperBox::Kind::Error);
        // Each failure gives the same generic text, with nothing of the exception's own message.
        EXPECT_EQ(box->text, L"Sorry, but I was unable to complete the operation.");
    }
}

} // namespace
