/*
 * Checks the two delegates that forward tracked-object and history operations to the core server,
 * against a FakeServer that stands in for it. Each delegate operation is listed once as a
 * DelegateCallCase. A case holds the operation's name, a call, the arguments expected at the
 * server, and the log line and exception text expected when the call fails. The DelegateTest
 * helpers expectArgumentsArrive and expectFailuresThrownAndLogged run the whole tables. The
 * remaining tests script answers with core.answer or core.fail before calling. They then check how
 * records, revision dates, error data and lists come back, and what the next call sends on.
 */
#include "DelegateFixture.h"

#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <gtest/gtest.h>

namespace {

using chxtest::FakeValue;

// A record as the core server gives it out: with its companion path and a revision.
FakeValue serversObject()
{
    // Laid out as path, companion path, then a seven-field revision list whose second field is the
    // date; 4294967296 is one past the largest unsigned 32-bit value, so any narrowing on the way
    // in or out would change it.
    return FakeValue::list({"/docs/a.txt", "/repo/docs/a.txt",
                            FakeValue::list({12, 4294967296LL, 3, "info", "msg", "", "a<>/r/a<>2"})});
}

// A record that knows only its path, which is what the operation tables send.
TrackedObjectRecord objectFromPath() { return TrackedObjectRecord(L"/docs/a.txt"); }

// What a record built from a path alone sends: no companion path, an empty revision.
FakeValue sentObjectFromPath() { return FakeValue::list({"/docs/a.txt", "", FakeValue::list({0, 0, 1, "", "", "", ""})}); }

class RepositoryDelegatesTest : public chxtest::DelegateTest {
protected:
    // Created with each test before any delegate, so every delegate built in a test body talks to
    // this fake core server.
    chxtest::FakeServer core{chxtest::coreServerAddress()};
};

// Every case sends the same path-only record. exportRevision's destination "/tmp/out/" is expected
// to arrive without its trailing slash, and the negative date -5 of viewByRevisionDate is expected
// to arrive unchanged.
std::vector<chxtest::DelegateCallCase<TrackedObjectManagerDelegate>> everyObjectOperation()
{
    const FakeValue object = sentObjectFromPath();
    const auto record = objectFromPath();
    return {
        {"getTrackedObject", [](auto& d) { d.getTrackedObject(FileLocation(L"/docs/a.txt")); }, {"/docs/a.txt"},
         L"TrackedObjectManagerDelegate::getTrackedObject()", "Failed COM call getTrackedObject()", true},
        {"restore", [record](auto& d) { d.restore(record, 12); }, {object, 12},
         L"TrackedObjectManagerDelegate::restore()", "Failed COM call restore()", true},
        {"restoreByRevisionDate", [record](auto& d) { d.restoreByRevisionDate(record, 4294967296LL); },
         {object, 4294967296LL}, L"TrackedObjectManagerDelegate::restoreByRevisionDate()",
         "Failed COM call restoreByRevisionDate()", true},
        {"view", [record](auto& d) { d.view(record, 12); }, {object, 12}, L"TrackedObjectManagerDelegate::view()",
         "Failed COM call view()", true},
        {"viewByRevisionDate", [record](auto& d) { d.viewByRevisionDate(record, -5); }, {object, -5},
         L"TrackedObjectManagerDelegate::viewByRevisionDate()", "Failed COM call viewByRevisionDate()", true},
        {"exportRevision", [record](auto& d) { d.exportRevision(record, 12, FileLocation(L"/tmp/out/")); },
         {object, 12, "/tmp/out"}, L"TrackedObjectManagerDelegate::exportRevision()", "Failed COM call exportRevision()",
         true},
        {"exportByRevisionDate",
         [record](auto& d) { d.exportByRevisionDate(record, 1700000000, FileLocation(L"/tmp/x.txt")); },
         {object, 1700000000, "/tmp/x.txt"}, L"TrackedObjectManagerDelegate::exportByRevisionDate()",
         "Failed COM call exportByRevisionDate()", true},
        {"addTag", [record](auto& d) { d.addTag(record, L"release 1.0"); }, {object, "release 1.0"},
         L"TrackedObjectManagerDelegate::addTag()", "Failed COM call addTag()", true},
        {"isInSync", [record](auto& d) { bool inSync = false; d.isInSync(record, inSync); }, {object},
         L"TrackedObjectManagerDelegate::isInSync()", "Failed COM call isInSync()", true},
    };
}

// The by-date isDirectory case passes std::uint32_t 4294967295 to pick that overload, and it must
// arrive as 4294967295, not as -1. getTrackedObject sends only the path string, not a record.
std::vector<chxtest::DelegateCallCase<RepositoryBrowserDelegate>> everyHistoryOperation()
{
    const FakeValue object = sentObjectFromPath();
    const auto record = objectFromPath();
    return {
        {"getRevisionInfo", [record](auto& d) { std::vector<RevisionInfo> l; d.getRevisionInfo(record, 6, l); },
         {object, 6}, L"RepositoryBrowserDelegate::getRevisionInfo()", "Failed COM call getRevisionInfo()", true},
        {"getAllDirectoryRevisions",
         [record](auto& d) { std::vector<RevisionInfo> l; d.getAllDirectoryRevisions(record, l); }, {object},
         L"RepositoryBrowserDelegate::getAllDirectoryRevisions()", "Failed COM call getAllDirectoryRevisions()", true},
        {"getTrackedObject", [](auto& d) { d.getTrackedObject(FileLocation(L"/docs/a.txt")); }, {"/docs/a.txt"},
         L"RepositoryBrowserDelegate::getTrackedObject()", "Failed COM call getTrackedObject()", true},
        {"isDirectoryByRevisionDate", [record](auto& d) { d.isDirectory(record, std::uint32_t{4294967295u}); },
         {object, 4294967295LL}, L"RepositoryBrowserDelegate::isDirectory() (by date)",
         "Failed COM call isDirectory() (by date)", true},
        {"isDirectory", [record](auto& d) { d.isDirectory(record, 12); }, {object, 12},
         L"RepositoryBrowserDelegate::isDirectory()", "Failed COM call isDirectory()", true},
        {"getAllDirectoryTags", [record](auto& d) { DirectoryTagMap tags; d.getAllDirectoryTags(record, tags); },
         {object}, L"RepositoryBrowserDelegate::getAllDirectoryTags()", "Failed COM call getAllDirectoryTags()", true},
        {"getTags", [record](auto& d) { std::vector<RevisionTag> l; d.getTags(record, l); }, {object},
         L"RepositoryBrowserDelegate::getTags()", "Failed COM call getTags()", true},
    };
}

TEST_F(RepositoryDelegatesTest, EachOperationSendsItsArgumentsAsTheInterfaceDefinesThem)
{
    expectArgumentsArrive(core, everyObjectOperation());
    expectArgumentsArrive(core, everyHistoryOperation());
}

TEST_F(RepositoryDelegatesTest, EachFailedOperationThrowsItsTextAndLogsItsLine)
{
    expectFailuresThrownAndLogged(core, everyObjectOperation());
    expectFailuresThrownAndLogged(core, everyHistoryOperation());
}

TEST_F(RepositoryDelegatesTest, ServersObjectTravelsBackUnchanged)
{
    // An answer is scripted before the delegate makes the call that receives it.
    core.answer("getTrackedObject", {serversObject()});
    TrackedObjectManagerDelegate objects;
    const TrackedObjectRecord received = objects.getTrackedObject(FileLocation(L"/docs/a.txt"));
    ASSERT_TRUE(received.isValid());
    EXPECT_EQ(received.getCompanionPath().toString(), L"/repo/docs/a.txt");
    EXPECT_EQ(received.getRevisionInfo().getDate(), 4294967296LL);
    // The server's revision list is read into exactly one entry.
    ASSERT_EQ(received.getRevisionInfo().getEntries().size(), 1u);

    core.answer("addTag", {1});
    EXPECT_TRUE(objects.addTag(received, L"v1"));
    // The record sent with addTag is the one the server gave out, so its companion path and 64-bit
    // date must come back intact.
    const auto sent = core.callsOf("addTag").at(0).args[0];
    EXPECT_EQ(sent[1].asString(), "/repo/docs/a.txt");
    EXPECT_EQ(sent[2][1].asNumber(), 4294967296LL);
    EXPECT_EQ(sent[2][5].asString(), "") << "the extra text is sent as null";

    // A record whose path is empty is invalid even though its companion path is set.
    core.answer("getTrackedObject", {FakeValue::list({"", "x", FakeValue::list({0, 0, 0, "", "", "", ""})})});
    EXPECT_FALSE(objects.getTrackedObject(FileLocation(L"/untracked")).isValid());
}

TEST_F(RepositoryDelegatesTest, ObjectOperationsReturnTheServersAnswers)
{
    core.answer("view", {"/tmp/view/a.txt"});
    // Each answer is a result followed by a message-and-code pair: restore's result 7 counts as
    // success, restoreByRevisionDate's 0 is a failure whose code and message fill the ErrorData
    // passed in.
    core.answer("restore", {7, FakeValue::list({"", 0})});
    core.answer("restoreByRevisionDate", {0, FakeValue::list({"/docs/box/z.txt was left as it is", 8})});
    // isInSync reports sync through its out parameter and returns the server's error pair as
    // ErrorData.
    core.answer("isInSync", {0, FakeValue::list({"working copy locked", 3})});
    TrackedObjectManagerDelegate objects;
    EXPECT_EQ(objects.view(objectFromPath(), 3).toString(), L"/tmp/view/a.txt");
    EXPECT_TRUE(objects.restore(objectFromPath(), 3));
    ErrorData why;
    EXPECT_FALSE(objects.restoreByRevisionDate(objectFromPath(), 1700000000, &why));
    EXPECT_EQ(why.code, ErrorData::restoredInPart);
    EXPECT_EQ(why.message, L"/docs/box/z.txt was left as it is");
    bool inSync = true;
    const ErrorData error = objects.isInSync(objectFromPath(), inSync);
    EXPECT_FALSE(inSync);
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.message, L"working copy locked");
}

TEST_F(RepositoryDelegatesTest, HistoryListsAreAppendedNewestFirstAsSent)
{
    FakeValue::List revisions;
    // Six revisions sent newest first, 6 down to 1, each dated 1700000000 plus its number.
    for (int revision = 6; revision >= 1; --revision)
        revisions.push_back(FakeValue::list({revision, 1700000000 + revision, 1, "", "m", "", ""}));
    core.answer("getRevisionInfo", {FakeValue(revisions), 1});
    core.answer("getTags", {FakeValue::list({FakeValue::list({4, "beta"}), FakeValue::list({2, "alpha"})}), 0});
    // Entries are separated by "<<>>" and fields by "<>": revision, path, tag; so
    // "12<>/d/y.txt<>beta" becomes directoryTags[12][/d/y.txt] with the tag "beta" as its second
    // member.
    core.answer("getAllDirectoryTags", {"10<>/d/x.txt<>alpha<<>>12<>/d/y.txt<>beta", 1});
    RepositoryBrowserDelegate history;

    // The list starts with one placeholder; after the read it holds 7 entries, so results are
    // appended after it in the order sent, with revision 6 at index 1 and revision 1 at index 6.
    std::vector<RevisionInfo> list{RevisionInfo()};
    EXPECT_TRUE(history.getRevisionInfo(objectFromPath(), 6, list));
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[1].getRevision(), 6);
    EXPECT_EQ(list[6].getRevision(), 1);

    std::vector<RevisionTag> tags;
    // The server's flag 0 gives false, yet both tags it sent are still filled in, in the order
    // sent.
    EXPECT_FALSE(history.getTags(objectFromPath(), tags)) << "the flag is the server's, the list filled anyway";
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, L"beta");

    DirectoryTagMap directoryTags;
    EXPECT_TRUE(history.getAllDirectoryTags(objectFromPath(), directoryTags));
    ASSERT_EQ(directoryTags.size(), 2u);
    EXPECT_EQ(directoryTags.at(12).at(FileLocation(L"/d/y.txt")).second, L"beta");
}

TEST_F(RepositoryDelegatesTest, FailedHistoryReadLeavesTheListAsItWas)
{
    // The scripted failure makes the call throw before anything is appended, so the placeholder
    // stays the only entry.
    core.fail("getAllDirectoryRevisions", FAILURE);
    RepositoryBrowserDelegate history;
    std::vector<RevisionInfo> list{RevisionInfo()};
    EXPECT_THROW(history.getAllDirectoryRevisions(objectFromPath(), list), CommunicationException);
    EXPECT_EQ(list.size(), 1u);
}

} // namespace
