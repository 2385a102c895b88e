/*
 * Tests the conversions between the program's values and the IDL records and strings that cross
 * the interface. These cover strings in task memory, filter lists and revision entries coded as
 * text joined by "<>", directory tags grouped by "<<>>", tracking options, jobs, tracked objects,
 * revision and tag arrays, error data and file events. Most decoders take an owned flag: with true
 * they release the task-allocated input themselves, with false the caller frees it afterwards
 * through the `freeIdl` helpers. The fixture reads the task-allocator counters when it is built
 * and compares them in `TearDown`, so each test also proves that every block it caused was
 * released.
 */
#include "platform/base/TaskMemory.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/IdlConversions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::CoTaskMemAlloc;
using platform::CoTaskMemFree;

// Creates the rule through the kind factory, then sets the include flag and the pattern on it.
FilterCriteriaPtr rule(const std::wstring& kind, const std::wstring& pattern, bool include)
{
    FilterCriteriaPtr criteria = createFilterCriteria(kind);
    criteria->setInclude(include);
    criteria->setPattern(pattern);
    return criteria;
}

std::wstring encodedRules(const FilterCriteriaList& rules)
{
    // Both calls use `owned=true`, so the task-memory string returned by the encoder is released
    // again by the decoder and the fixture's balance holds.
    return fromIdlString(encodeFilterList(rules, true), true);
}

std::wstring encodedEntries(const std::vector<RevisionEntry>& entries)
{
    return fromIdlString(encodeRevisionEntries(entries, true), true);
}

// Every test must give back exactly the task-allocator blocks it took.
class IdlConversionsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Compares how far each counter grew since construction. For example, 3 allocations and 3
        // frees pass, while 3 and 2 fail.
        const auto now = platform::taskMemoryCounters();
        EXPECT_EQ(now.allocations - before.allocations, now.frees - before.frees) << "task memory not balanced";
    }

    // This is initialized when the fixture is constructed, before the test body runs.
    const platform::TaskMemoryCounters before = platform::taskMemoryCounters();
};

TEST_F(IdlConversionsTest, StringsKeepNullApartFromEmptyOnlyAsEmptyText)
{
    // A null pointer reads as empty text, whatever the owned flag says.
    EXPECT_EQ(fromIdlString(nullptr, true), L"");
    EXPECT_EQ(fromIdlString(nullptr, false), L"");
    // With `owned=true` the decoder frees the string, which keeps this allocation balanced.
    EXPECT_EQ(fromIdlString(toCoTaskMemString(L""), true), L"");
    // Characters beyond ASCII, including one outside the basic plane, must survive the round trip.
    EXPECT_EQ(fromIdlString(toIdlString(L"\u00e4\U0001F600/x", true), true), L"\u00e4\U0001F600/x");

    // With `owned=false` the decoder leaves the string alone, so it is still readable afterwards
    // and must be freed by hand.
    wchar_t* borrowed = toIdlString(L"kept", false);
    EXPECT_EQ(fromIdlString(borrowed, false), L"kept");
    EXPECT_EQ(std::wstring(borrowed), L"kept");  // not owned: left alone
    freeIdlString(borrowed);

    // `toIdlString` with `owned=false` takes no task memory at all, so the allocation counter must
    // not move.
    const auto counters = platform::taskMemoryCounters();
    freeIdlString(toIdlString(L"array", false));
    EXPECT_EQ(platform::taskMemoryCounters().allocations, counters.allocations) << "owned=false must not use task memory";
}

TEST_F(IdlConversionsTest, FilterListEncodesUserRulesInOrderAndDecodesBack)
{
    const FilterCriteriaList rules{rule(FilterCriteria::FILE_NAME_KIND, L"*.doc", true),
                                   rule(FilterCriteria::FILE_NAME_KIND, L"~*.tmp", false)};
    EXPECT_EQ(encodedRules(rules), L"file-name<>*.doc<>I<>file-name<>~*.tmp<>E");
    EXPECT_EQ(encodedRules({}), L"");

    // Decoding turns the same text back into two rules in their original order.
    const auto decoded = decodeFilterList(toIdlString(L"file-name<>*.doc<>I<>file-name<>~*.tmp<>E", true), true);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0]->getName(), L"file-name");
    EXPECT_EQ(decoded[0]->getPattern(), L"*.doc");
    EXPECT_TRUE(decoded[0]->isInclude());
    EXPECT_EQ(decoded[1]->getPattern(), L"~*.tmp");
    EXPECT_FALSE(decoded[1]->isInclude());
}

TEST_F(IdlConversionsTest, MalformedFilterListsDecodeWithinTheText)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> patterns;
    };
    // The decoder never reads past the text. A kind without a following separator yields no rule,
    // a kind followed by "<>" yields a rule with an empty pattern, and separators after the
    // pattern or flag add nothing. A flag joined directly to the next kind, as in "Ifile-name",
    // still lets that kind start a new rule. In the last case the flag is taken as the single
    // character t, so "hing" becomes the next kind and "I" its pattern.
    const Case cases[] = {
        {L"", {}},
        {L"file-name", {}},
        {L"<>", {L""}},
        {L"file-name<>", {L""}},
        {L"file-name<>*.doc", {L"*.doc"}},
        {L"file-name<>*.doc<>", {L"*.doc"}},
        {L"file-name<>*.doc<>I<>", {L"*.doc"}},
        {L"file-name<>*.doc<>I<>file-name<>", {L"*.doc", L""}},
        {L"<><><><><><><>", {L"", L""}},
        {L"file-name<>*.a<>Ifile-name<>*.b<>E", {L"*.a", L"*.b"}},
        {L"unknown-kind<>any<>thing<>I", {L"any", L"I"}},  // the flag is one character
    };
    for (const auto& c : cases) {
        // Every text is decoded with `owned=true`, so the fixture also proves that malformed input
        // is released.
        const auto decoded = decodeFilterList(toIdlString(c.text, true), true);
        std::vector<std::wstring> patterns;
        for (const auto& r : decoded)
            patterns.push_back(r->getPattern());
        EXPECT_EQ(patterns, c.patterns) << c.text;
    }
}

TEST_F(IdlConversionsTest, SeparatorInsideAFilterTextIsRefused)
{
    // Only the two-character separator is refused; "<" and ">" on their own are accepted.
    EXPECT_FALSE(FileNameFilterCriteria::isValidPattern(L"*<>.doc"));
    EXPECT_TRUE(FileNameFilterCriteria::isValidPattern(L"*<.doc>"));
    // A rule of an unknown kind keeps any pattern; the encoder still refuses to corrupt the list.
    const FilterCriteriaList rules{rule(FilterCriteria::FILE_NAME_KIND, L"*.doc", true), rule(L"empty", L"a<>b", false)};
    // Taken just before the failing encode. Equal allocation counts afterwards show that the
    // encoder throws before it takes any task memory.
    const auto counters = platform::taskMemoryCounters();
    try {
        encodeFilterList(rules, true);
        FAIL() << "encoded a pattern with <>";
    } catch (const std::invalid_argument& error) {
        // The exception text names the offending pattern.
        EXPECT_NE(std::string(error.what()).find("a<>b"), std::string::npos) << error.what();
    }
    EXPECT_EQ(platform::taskMemoryCounters().allocations, counters.allocations);
    // "<" and ">" on their own are no separators, also next to one.
    const FilterCriteriaList edgy{rule(FilterCriteria::FILE_NAME_KIND, L">a<", true)};
    // This codes as file-name<>>a<<>I. The pattern's own "<" and ">" sit right next to separators,
    // yet the first "<>" found after the pattern's start is at its end, so ">a<" comes back whole.
    const auto decoded = decodeFilterList(encodeFilterList(edgy, true), true);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0]->getPattern(), L">a<");
}

TEST_F(IdlConversionsTest, TrackingOptionsRoundTripWithoutHiddenFlagOrCount)
{
    TrackingOptions options;
    FilterList& filters = options.getFilterList();
    filters.setTrackRecursively(true);
    filters.setTrackHiddenFiles(true);
    filters.setFilters({rule(FilterCriteria::FILE_NAME_KIND, L"*.doc", true),
                        rule(FilterCriteria::FILE_NAME_KIND, L"*.tmp", false)});
    filters.setFallbackInclude(false);

    for (bool owned : {true, false}) {
        tagIdlTrackingOptions record{};
        // The record holds 0 for hidden files and for the filter count even though hidden tracking
        // is on and there are two rules. Only recursion, the fallback and the coded list travel,
        // which is why hidden tracking comes back false.
        toIdlTrackingOptions(options, record, owned);
        EXPECT_EQ(record.trackHiddenFiles, 0);
        EXPECT_EQ(record.filterListSize, 0);
        EXPECT_EQ(record.trackRecursively, 1);
        EXPECT_EQ(record.isFallbackInclude, 0);
        EXPECT_EQ(std::wstring(record.codedFilterList), L"file-name<>*.doc<>I<>file-name<>*.tmp<>E");
        // With `owned=false` the coded list stays with the caller and is freed by
        // `freeIdlTrackingOptionsStrings` only after decoding has read it.
        const TrackingOptions back = fromIdlTrackingOptions(record, owned);
        if (!owned)
            freeIdlTrackingOptionsStrings(record);
        EXPECT_TRUE(back.getFilterList().isTrackRecursively());
        EXPECT_FALSE(back.getFilterList().isTrackHiddenFiles());
        EXPECT_FALSE(back.getFilterList().isFallbackInclude());
        EXPECT_EQ(back.getFilterList().getFilterCount(), 2);
    }
}

TEST_F(IdlConversionsTest, NullFilterListKeepsDefaultsAndFallbackOnlyWhenSelectable)
{
    // A null coded list yields no rules. With no rules the fallback always reads as include.
    tagIdlTrackingOptions record{0, 1, 0, 0, nullptr};
    const TrackingOptions defaults = fromIdlTrackingOptions(record, true);
    EXPECT_EQ(defaults.getFilterList().getFilterCount(), 0);
    EXPECT_TRUE(defaults.getFilterList().isFallbackInclude()) << "no rules: the fallback is not selectable";

    // With only exclude rules the fallback also reads as include. With both kinds of rule, the
    // all-zero record gives false, so the record's own value is used only in that case.
    tagIdlTrackingOptions excludesOnly{0, 0, 1, 0, toIdlString(L"file-name<>*.tmp<>E", true)};
    EXPECT_TRUE(fromIdlTrackingOptions(excludesOnly, true).getFilterList().isFallbackInclude());
    tagIdlTrackingOptions mixed{0, 0, 0, 0, toIdlString(L"file-name<>*.doc<>I<>file-name<>*.tmp<>E", true)};
    EXPECT_FALSE(fromIdlTrackingOptions(mixed, true).getFilterList().isFallbackInclude());
}

TEST_F(IdlConversionsTest, JobRecordsBecomeJobs)
{
    // With `owned=true` the decoder frees both the job path and the nested coded list, including
    // the empty one.
    tagIdlTrackingJob paused{7, toIdlString(L"/docs", true), PAUSED, 11, 12, {0, 1, 1, 3, toIdlString(L"", true)}};
    const TrackingJob job = fromIdlTrackingJob(paused, true);
    EXPECT_EQ(job.getId(), 7);
    EXPECT_TRUE(job.isPaused());
    EXPECT_EQ(job.getPath().toString(), L"/docs");
    EXPECT_TRUE(job.getOptions().getFilterList().isTrackRecursively());

    // A null path gives a job with an empty path; there is nothing to free here.
    tagIdlTrackingJob nullPath{3, nullptr, ACTIVE, 0, 0, {0, 0, 0, 0, nullptr}};
    const TrackingJob noPath = fromIdlTrackingJob(nullPath, true);
    EXPECT_EQ(noPath.getId(), 3);
    EXPECT_TRUE(noPath.isActive());
    EXPECT_TRUE(noPath.getPath().isEmpty());
}

TEST_F(IdlConversionsTest, JobStatesTravelAndAStoppedRecordingIsAnActiveJob)
{
    // The state sent follows a precedence: paused over recording stopped, over checkout left out,
    // over active. For example, stopped and checkout together send `RECORDING_STOPPED`.
    const struct {
        bool paused;
        bool stopped;
        bool checkoutLeftOut;
        tagIdlJobState sent;
    } cases[] = {
        {false, false, false, ACTIVE},
        {true, false, false, PAUSED},
        {false, true, false, RECORDING_STOPPED},
        {true, true, false, PAUSED}, // a paused job records nothing anyway
        {false, false, true, CHECKOUT_LEFT_OUT},
        {false, true, true, RECORDING_STOPPED}, // nothing recorded says more than a checkout left out
        {true, false, true, PAUSED},
    };
    for (const auto& each : cases) {
        TrackingJob job(5);
        job.setPath(FileLocation(L"/docs"));
        if (each.paused)
            job.setPaused();
        job.setRecordingStopped(each.stopped);
        job.setCheckoutLeftOut(each.checkoutLeftOut);
        tagIdlTrackingJob record{};
        // Encoding with `owned=false` leaves the path and coded list to the caller, which frees
        // them only after decoding.
        toIdlTrackingJob(job, record, false);
        EXPECT_EQ(record.state, each.sent);
        const TrackingJob back = fromIdlTrackingJob(record, false);
        freeIdlTrackingJobPath(record);
        freeIdlTrackingOptionsStrings(record.options);
        // On the way back a job is either paused or active. Stopped survives only when
        // `RECORDING_STOPPED` was the state sent, and checkout left out only when
        // `CHECKOUT_LEFT_OUT` was.
        EXPECT_EQ(back.isPaused(), each.paused);
        EXPECT_EQ(back.isActive(), !each.paused);
        EXPECT_EQ(back.isRecordingStopped(), each.stopped && !each.paused);
        EXPECT_EQ(back.hasCheckoutLeftOut(), each.sent == CHECKOUT_LEFT_OUT);
    }
    // An unknown state reads as paused, as before.
    tagIdlTrackingJob unknown{4, nullptr, static_cast<tagIdlJobState>(9), 0, 0, {0, 0, 0, 0, nullptr}};
    // State 9 has no name; the record has no strings to free.
    EXPECT_TRUE(fromIdlTrackingJob(unknown, true).isPaused());
}

TEST_F(IdlConversionsTest, EmptyJobAnswerFreesAllItsStrings)
{
    // The core server answers "no job" with id 0; path and coded list still arrive allocated.
    tagIdlTrackingJob record{0, toIdlString(L"/docs", true), PAUSED, 0, 0,
                             {0, 1, 1, 0, toIdlString(L"file-name<>*.doc<>I", true)}};
    // Id 0 makes the decoder return an invalid job with an empty path, yet with `owned=true` it
    // still has to free both strings it received.
    const TrackingJob job = fromIdlTrackingJob(record, true);
    EXPECT_EQ(job.getId(), 0);
    EXPECT_FALSE(job.isValid());
    EXPECT_TRUE(job.getPath().isEmpty());
    // TearDown proves that both strings were released.
}

TEST_F(IdlConversionsTest, JobsRoundTripOwnedAndBorrowed)
{
    TrackingJob job(42);
    job.setPath(FileLocation(L"/home/u/Documents"));
    job.setPaused();
    TrackingOptions options;
    options.getFilterList().setFilters({rule(FilterCriteria::FILE_NAME_KIND, L"/build/", false)});
    job.setOptions(options);

    tagIdlTrackingJob borrowed{};
    // The borrowed form takes no task memory for the strings, which are freed by hand after
    // decoding.
    toIdlTrackingJob(job, borrowed, false);
    EXPECT_EQ(borrowed.state, PAUSED);
    // This job never had a tracked-since time set, so the field stays 0.
    EXPECT_EQ(borrowed.trackedSince, 0);
    const TrackingJob fromBorrowed = fromIdlTrackingJob(borrowed, false);
    freeIdlTrackingJobPath(borrowed);
    freeIdlTrackingOptionsStrings(borrowed.options);

    // The array itself comes from the task allocator. `fromIdlTrackingJobArray` must release it
    // together with each element's strings, or the fixture's balance check fails.
    auto* array = static_cast<tagIdlTrackingJob*>(CoTaskMemAlloc(2 * sizeof(tagIdlTrackingJob)));
    toIdlTrackingJob(job, array[0], true);
    toIdlTrackingJob(TrackingJob(), array[1], true);
    std::vector<TrackingJob> list{TrackingJob(1)};
    // Decoded jobs are appended to the list, so the job already in it stays at index 0 and the two
    // array entries land at indexes 1 and 2.
    fromIdlTrackingJobArray(array, 2, list);

    ASSERT_EQ(list.size(), 3u);
    for (const TrackingJob& back : {fromBorrowed, list[1]}) {
        EXPECT_EQ(back.getId(), 42);
        EXPECT_TRUE(back.isPaused());
        EXPECT_EQ(back.getPath().toString(), L"/home/u/Documents");
        ASSERT_EQ(back.getOptions().getFilterList().getFilterCount(), 1);
        EXPECT_EQ(back.getOptions().getFilterList().getFilter(0)->getPattern(), L"/build/");
    }
    // The array decoder keeps the default entry with id 0 rather than dropping it.
    EXPECT_EQ(list[2].getId(), 0);
}

TEST_F(IdlConversionsTest, RevisionEntriesDecodeBothFormsAndEncodeBack)
{
    // Each entry is a path and a repository path, followed either by the action alone or by a
    // copy-from path, a copy-from revision and the action. Here the first entry's third field, 2,
    // is its action, while the second entry's third field, /r/old, is a copy source followed by
    // revision 12 and action 5.
    const std::wstring text = L"a<>/r/a<>2<>b<>/r/b<>/r/old<>12<>5";
    const auto entries = decodeRevisionEntries(toIdlString(text, true), true);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].getPath().toString(), L"a");
    EXPECT_EQ(entries[0].getRepositoryPath().toString(), L"/r/a");
    EXPECT_EQ(entries[0].getAction(), 2);
    EXPECT_EQ(entries[0].getCopyFromRevision(), 0);
    EXPECT_EQ(entries[1].getPath().toString(), L"b");
    EXPECT_EQ(entries[1].getCopyFromPath().toString(), L"/r/old");
    EXPECT_EQ(entries[1].getCopyFromRevision(), 12);
    EXPECT_EQ(entries[1].getAction(), 5);
    EXPECT_EQ(encodedEntries(entries), text);
    // `codedEntryListLength` is at least as large as the coded text.
    EXPECT_LE(text.size(), codedEntryListLength(entries));
}

TEST_F(IdlConversionsTest, MalformedEntryListsDecodeWithinTheText)
{
    struct Case {
        const wchar_t* text;
        std::size_t entries;
    };
    // A path alone yields no entry, but a path followed by "<>" already yields one. A non-numeric
    // or overflowing number field does not stop the next entry from being read.
    const Case cases[] = {
        {L"", 0},         {L"a", 0},           {L"a<>", 1},         {L"a<>/r", 1},
        {L"a<>/r<>", 1},  {L"a<>/r<>0", 1},    {L"a<>/r<>0<>", 1},  {L"a<>/r<>0<>/c<>", 1},
        {L"a<>/r<>x<>1", 1}, {L"<><><><><><>", 1}, {L"a<>/r<>99999999999999999999999<>b<>/s<>3", 2},
        {L"a<>/r<>2<>", 1}, {L"a<>/r<>2<>b", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeRevisionEntries(toIdlString(c.text, true), true).size(), c.entries) << c.text;
}

TEST_F(IdlConversionsTest, PathWithSeparatorIsRefusedByTheEntryEncoder)
{
    std::vector<RevisionEntry> entries{RevisionEntry(FileLocation(L"/d/x<>y"), FileLocation(L"/r/x"), 1)};
    // A separator inside a path would corrupt the list, so the encoder throws instead of coding
    // it.
    EXPECT_THROW(encodeRevisionEntries(entries, true), std::invalid_argument);
    EXPECT_FALSE(isCodableText(L"tag<>name"));
    EXPECT_TRUE(isCodableText(L"tag <name>"));
}

TEST_F(IdlConversionsTest, DirectoryTagsDecodeIntoRevisionAndLocationMaps)
{
    DirectoryTagMap tags;
    // Groups are separated by "<<>>", and each group is a revision followed by location and tag
    // pairs. This gives revision 10 with x.txt→alpha, and revision 12 with y.txt→beta and
    // x.txt→gamma; each value pairs the revision with its tag.
    decodeDirectoryTags(toIdlString(L"10<>/d/x.txt<>alpha<<>>12<>/d/y.txt<>beta<>/d/x.txt<>gamma", true), true, tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[10].at(FileLocation(L"/d/x.txt")), std::make_pair(10, std::wstring(L"alpha")));
    EXPECT_EQ(tags[12].size(), 2u);
    EXPECT_EQ(tags[12].at(FileLocation(L"/d/x.txt")), std::make_pair(12, std::wstring(L"gamma")));
    // Locations are encoded in map order, so x.txt comes before y.txt within revision 12.
    EXPECT_EQ(encodeDirectoryTags(tags), L"10<>/d/x.txt<>alpha<<>>12<>/d/x.txt<>gamma<>/d/y.txt<>beta");

    DirectoryTagMap twice;
    // A revision is read only from its first group, so the later group for revision 5 does not add
    // /d/b. A location repeated within a group keeps its first tag.
    decodeDirectoryTags(toIdlString(L"5<>/d/a<>first<>/d/a<>second<<>>5<>/d/b<>other", true), true, twice);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[5].size(), 1u);
    EXPECT_EQ(twice[5].at(FileLocation(L"/d/a")).second, L"first");

    DirectoryTagMap bad;
    bad[1][FileLocation(L"/d/a")] = {1, L"x<>y"};
    // A tag holding the separator is refused in the same way as a path.
    EXPECT_THROW(encodeDirectoryTags(bad), std::invalid_argument);
}

TEST_F(IdlConversionsTest, MalformedDirectoryTagsDecodeWithinTheText)
{
    struct Case {
        const wchar_t* text;
        std::map<int, std::size_t> sizes;  // revision -> number of items
    };
    // A revision that is not a number reads as 0, 4294967306 (2^32 + 10) wraps to 10, and a number
    // too large for any integer type reads as -1. A revision with no separator after it creates no
    // group, while one followed by a path and "<>" gets an item with an empty tag.
    const Case cases[] = {
        {L"", {}},
        {L"<<>>", {}},
        {L"<<>><<>>", {}},
        {L"10", {}},
        {L"10<>", {{10, 0}}},
        {L"10<>/p", {{10, 0}}},
        {L"10<>/p<>", {{10, 1}}},
        {L"x<>/p<>t", {{0, 1}}},
        {L"-3<>/p<>t", {{-3, 1}}},
        {L"4294967306<>/p<>t", {{10, 1}}},
        {L"99999999999999999999999<>/p<>t", {{-1, 1}}},
        {L"1<>/p<>t<<>", {{1, 1}}},
        {L"1<>/p<>t<<>>", {{1, 1}}},
        {L"<<>>2<>/q<>u", {{2, 1}}},
    };
    for (const auto& c : cases) {
        DirectoryTagMap tags;
        decodeDirectoryTags(toIdlString(c.text, true), true, tags);
        std::map<int, std::size_t> sizes;
        for (const auto& [revision, items] : tags)
            sizes[revision] = items.size();
        EXPECT_EQ(sizes, c.sizes) << c.text;
    }
}

TEST_F(IdlConversionsTest, TrackedObjectsRoundTripWithTheirRevision)
{
    TrackedObjectRecord object(L"/docs/a.txt", L"/companion");
    // The date does not fit in 32 bits, so the check shows that the whole 64-bit value travels.
    RevisionInfo info(L"info", L"6:property changed", 17, 1700000000123LL, 3);
    info.getEntries().push_back(RevisionEntry(FileLocation(L"/docs/a.txt"), FileLocation(L"/r/a.txt"), 4));
    object.setRevisionInfo(info);

    for (bool owned : {true, false}) {
        tagIdlTrackedObject record{};
        toIdlTrackedObject(object, record, owned);
        // The encoder leaves `extraText` null.
        EXPECT_EQ(record.revisionInfo.extraText, nullptr);
        const TrackedObjectRecord back = fromIdlTrackedObject(record, owned);
        if (!owned)
            freeIdlTrackedObjectStrings(record);
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(back.getPath().toString(), L"/docs/a.txt");
        EXPECT_EQ(back.getCompanionPath().toString(), L"/companion");
        EXPECT_EQ(back.getRevisionInfo().getRevision(), 17);
        EXPECT_EQ(back.getRevisionInfo().getDate(), 1700000000123LL);
        EXPECT_EQ(back.getRevisionInfo().getStatus(), 3);
        EXPECT_EQ(back.getRevisionInfo().getInfoText(), L"info");
        EXPECT_TRUE(back.getRevisionInfo().isTagRevision());
        ASSERT_EQ(back.getRevisionInfo().getEntries().size(), 1u);
        EXPECT_EQ(back.getRevisionInfo().getEntries()[0].getAction(), 4);
    }
}

TEST_F(IdlConversionsTest, EmptyObjectAnswersAreEmptyRecordsAndFreeEverything)
{
    // A null or empty path makes the answer an empty record. With `owned=true` the decoder must
    // still free the companion path and all four revision strings, as `TearDown` checks.
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L""}) {
        tagIdlTrackedObject record{path ? toIdlString(path, true) : nullptr, toIdlString(L"/c", true),
                                   {5, 6, 7, toIdlString(L"i", true), toIdlString(L"m", true), toIdlString(L"e", true),
                                    toIdlString(L"a<>/r<>1", true)}};
        EXPECT_FALSE(fromIdlTrackedObject(record, true).isValid());
    }
}

TEST_F(IdlConversionsTest, ArraysAndTagsAreReleasedAfterTheirElements)
{
    auto* revisions = static_cast<tagIdlRevisionInfo*>(CoTaskMemAlloc(2 * sizeof(tagIdlRevisionInfo)));
    toIdlRevisionInfo(RevisionInfo(L"new", L"m2", 2, 200, 1), revisions[0], true);
    toIdlRevisionInfo(RevisionInfo(L"old", L"m1", 1, 100, 1), revisions[1], true);
    // This string is set by hand; the array decoder must release it along with the rest.
    revisions[1].extraText = toIdlString(L"ignored", true);
    std::vector<RevisionInfo> infos;
    // Revisions keep their array order, and both the array and its strings are released.
    fromIdlRevisionInfoArray(revisions, 2, infos);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].getRevision(), 2);
    EXPECT_EQ(infos[1].getInfoText(), L"old");

    auto* tags = static_cast<tagIdlTag*>(CoTaskMemAlloc(2 * sizeof(tagIdlTag)));
    tags[0] = {3, toIdlString(L"release", true)};
    // A null tag name reads as empty text.
    tags[1] = {4, nullptr};
    std::vector<RevisionTag> list;
    fromIdlTagArray(tags, 2, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].revision, 3);
    EXPECT_EQ(list[0].name, L"release");
    EXPECT_EQ(list[1].name, L"");

    std::vector<RevisionTag> none;
    // Even with a count of zero, the array block itself is freed.
    fromIdlTagArray(static_cast<tagIdlTag*>(CoTaskMemAlloc(sizeof(tagIdlTag))), 0, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(IdlConversionsTest, ErrorDataAndFileEvents)
{
    tagIdlErrorData error{};
    // `toIdlErrorData` takes no owned flag. The decode below, with `owned=true`, frees the message
    // string.
    toIdlErrorData(ErrorData(50, L"pick another folder"), error);
    const ErrorData back = fromIdlErrorData(error, true);
    EXPECT_EQ(back.code, 50);
    EXPECT_EQ(back.message, L"pick another folder");

    struct Case {
        std::int32_t type;
        std::int32_t timestamp;
        FSEvent::EventType expectedType;
        std::int64_t expectedSeconds;
    };
    // Types 2 and 3 become `CREATED` and `RENAMED`, while 9 and -1 fall back to `UNDEFINED`. The
    // 32-bit timestamp is taken as whole seconds, negative values included, with milliseconds
    // always 0.
    for (const Case& c : {Case{2, -1, FSEvent::CREATED, -1}, Case{3, 1700000000, FSEvent::RENAMED, 1700000000},
                          Case{9, 0, FSEvent::UNDEFINED, 0}, Case{-1, 5, FSEvent::UNDEFINED, 5}}) {
        tagIdlFSEvent record{static_cast<tagIdlEventType>(c.type), toIdlString(L"/d/a", true), toIdlString(L"/d/b", true),
                             c.timestamp, 1, 77};
        const FSEvent event = convertIdlFSEvent(record, true);
        EXPECT_EQ(event.getType(), c.expectedType);
        EXPECT_EQ(event.getTimestamp().seconds, c.expectedSeconds);
        EXPECT_EQ(event.getTimestamp().milliseconds, 0);
        EXPECT_EQ(event.getFile(), L"/d/a");
        EXPECT_EQ(event.getNewFile(), L"/d/b");
        EXPECT_EQ(event.getSerial(), 77);
        // Every converted event is marked as transformed.
        EXPECT_TRUE(event.isTransformed());
    }
}

} // namespace
