// The core server keeps the history and the user's files whole whatever a caller sends: odd
// paths, targets inside the history, names the job list cannot carry, hostile values.
#include "DelegateContract.h"
#include "WorkingCopyDatabaseLock.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/FilterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using chxtest::location;
using chxtest::TestEnvironment;
using chxtest::wide;

// The fixture adds helpers on top of DelegateContract's running server and its bus proxies (jobs,
// admin, events, objects, browser). Each test can then check that the server process survived,
// that the repository is intact, and what the history holds.
class SafeCallsContractTest : public chxtest::DelegateContract {
protected:
    // The process id serving the hub bus name. The tests compare it before and after a series of
    // calls, so a server that crashed and was restarted shows up as a different id.
    pid_t serverProcess() const { return bus.processServing(std::string(COM_CLASS_ComHubworks.busName)); }
    // Runs "svnadmin verify". A failure is recorded as a test failure with the tool's message and
    // returns false, instead of letting the exception end the test.
    bool repositoryVerifies() const
    {
        try {
            chxtest::runProgramOrThrow({"svnadmin", "verify", "--quiet", repository.string()});
            return true;
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
            return false;
        }
    }
    // A new file reported after everything else is recorded: the worker still runs.
    bool laterEventsAreRecorded(const std::string& name)
    {
        TestEnvironment::writeFile(folder / name, "later\n");
        events.notifyCreated(wide(folder / name), false);
        // A waitFor that reaches 60 seconds returns false. A revision above 0 means the new file
        // reached the history, so the event worker is still taking events.
        return chxtest::waitFor([&] { return newestRevision(folder / name) > 0; }, std::chrono::seconds(60));
    }
    // Every content the item had in the revisions of its history.
    std::vector<std::string> contentsInHistory(const fs::path& path)
    {
        std::vector<RevisionInfo> revisions;
        // Fills revisions with the item's history as the browser reports it, then reads each one
        // back with "svn cat".
        EXPECT_TRUE(browser.getRevisionInfo(TrackedObjectRecord(wide(path)), 9999, revisions));
        std::vector<std::string> contents;
        for (const RevisionInfo& revision : revisions)
            contents.push_back(chxtest::runProgramOrThrow(
                {"svn", "cat", "file://" + repository.string() + path.string() + "@" + std::to_string(revision.getRevision())}));
        return contents;
    }
    // Staging files are recognised only by their filename prefix. A recursive iterator over a
    // missing directory throws, so callers must pass an existing folder.
    bool stagingLeftBehind(const fs::path& where) const
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(where))
            if (entry.path().filename().string().starts_with(".chronodex-"))
                return true;
        return false;
    }
};

// A configuration file as older versions wrote it: one job on `folder` with the given rules.
std::string olderConfiguration(const fs::path& repository, const fs::path& folder, const std::string& rules)
{
    // The rules text is spliced in as raw XML between filter-criterias tags. Callers pass whole
    // filter-criteria elements, and the paths are inserted as given.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<zb config-version=\"3\">\n"
           "<general><repository path=\"" + repository.string() + "\" /><tray-icon enabled=\"1\" />"
           "<show-tagged-only enabled=\"0\" /><default><tracking-options recursive=\"1\" hidden-files=\"0\" "
           "fallback-action=\"include\" track-type=\"AUTO\"><filter-criterias /></tracking-options></default>"
           "</general>\n<jobs lastid=\"1\"><job id=\"1\" path=\"" + folder.string() + "\" state=\"ACTIVE\">"
           "<tracking-options recursive=\"1\" hidden-files=\"0\" fallback-action=\"include\" track-type=\"AUTO\">"
           "<filter-criterias>" + rules + "</filter-criterias></tracking-options></job></jobs>\n</zb>\n";
}

bool holds(const std::vector<std::string>& contents, const std::string& content)
{
    return std::find(contents.begin(), contents.end(), content) != contents.end();
}

// One way of writing a path that names `base`: either a form the server makes canonical and
// serves, or one it refuses.
struct PathForm {
    const char* name;
    std::function<std::wstring(const fs::path& base)> write;
    bool served;
};

// Converts UTF-8 to the wide strings the bus calls take.
std::wstring text(const std::string& value) { return StringUtil::convertFromUTF8(value); }

const PathForm pathForms[] = {
    {"dot segment", [](const fs::path& p) { return text(p.parent_path().string() + "/./" + p.filename().string()); }, true},
    {"doubled slashes", [](const fs::path& p) { return text("/" + p.parent_path().string() + "//" + p.filename().string()); }, true},
    {"trailing slash", [](const fs::path& p) { return text(p.string() + "/"); }, true},
    {"file URL", [](const fs::path& p) { return text("file://" + p.string()); }, true},
    {"dot-dot segment", [](const fs::path& p) { return text(p.parent_path().string() + "/sub/../" + p.filename().string()); }, false},
    {"leading dot-dot", [](const fs::path& p) { return text("/.." + p.string()); }, false},
    {"relative", [](const fs::path& p) { return text(p.parent_path().filename().string() + "/" + p.filename().string()); }, false},
    {"empty", [](const fs::path&) { return std::wstring(); }, false},
};

TEST_F(SafeCallsContractTest, EveryPathTakingMethodServesCanonicalFormsAndRefusesTheOthers)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    // "sub" must exist so that the dot-dot form names the same item on disk. Its refusal then
    // comes from the form itself, not from a missing folder.
    fs::create_directories(folder / "sub");
    const int id = startTracking();
    const int recorded = newestRevision(folder / "a.txt");
    ASSERT_GT(recorded, 0);
    const fs::path file = folder / "a.txt";
    const fs::path exported = environment.tempDir() / "exported.txt";
    fs::create_directories(exported.parent_path());
    const TrackingOptions options = jobs.getTrackingJob(id).getOptions();
    // The server's id is captured once. It is compared after every single call, and the ASSERT
    // stops at the first call that takes the server down.
    const pid_t server = serverProcess();
    ASSERT_GT(server, 0);

    // Each answers whether the call was served (no answer for the methods that give none), for
    // the path forms of its own item.
    using Call = std::function<std::optional<bool>(const std::wstring& path)>;
    struct Method {
        const char* name;
        fs::path item;
        Call call;
        bool servesCanonicalForms;
    };
    // Builds the record from the raw path, so the server, not the record, must make the path
    // canonical or refuse it.
    const auto object = [](const std::wstring& path) { return TrackedObjectRecord(path); };
    // The notify calls get a path that does not exist. They give no answer, so they only have to
    // leave the server running.
    const fs::path missing = folder / "sub/missing.txt";
    // A folder outside any job, so that createTrackingJobPossible can succeed on canonical forms.
    const fs::path untracked = environment.root() / "other";
    fs::create_directories(untracked);
    std::vector<RevisionInfo> revisions;
    std::vector<RevisionTag> tags;
    DirectoryTagMap directoryTags;
    // A revision date later than any recording, so the by-date calls pick the newest state. The
    // std::uint32_t value below selects the isDirectory overload taking a date, not the int
    // revision used above it.
    const std::int64_t future = 4000000000;
    // createTrackingJob and migrateRepository target items inside the tracked job, so even
    // canonical forms must fail. excludeFromTracking comes before includeToTracking, so a served
    // pair leaves the file tracked again for the next form.
    const Method methods[] = {
        {"getTrackingJobByPath", folder, [&](const std::wstring& p) { return jobs.getTrackingJob(FileLocation(p)).getId() == id; }, true},
        {"getTrackingForJob", file, [&](const std::wstring& p) { return jobs.getTrackingForJob(FileLocation(p)).getId() == id; }, true},
        {"createTrackingJobPossible", untracked, [&](const std::wstring& p) { return jobs.createTrackingJobPossible(FileLocation(p)).code == 0; }, true},
        {"createTrackingJob", file, [&](const std::wstring& p) { int newId = 0; return jobs.createTrackingJob(FileLocation(p), options, newId).code == 0; }, false},
        {"createNewRepository", repository, [&](const std::wstring& p) { return admin.createNewRepository(FileLocation(p)); }, true},
        {"migrateRepository", file, [&](const std::wstring& p) { return admin.migrateRepository(FileLocation(p)).code == 0; }, false},
        {"notifyChanged", missing, [&](const std::wstring& p) { events.notifyChanged(p); return std::nullopt; }, true},
        {"notifyDeleted", missing, [&](const std::wstring& p) { events.notifyDeleted(p); return std::nullopt; }, true},
        {"notifyCreated", missing, [&](const std::wstring& p) { events.notifyCreated(p, true); return std::nullopt; }, true},
        {"notifyRenamed new", missing, [&](const std::wstring& p) { events.notifyRenamed(p, wide(folder / "gone.txt")); return std::nullopt; }, true},
        {"notifyRenamed old", missing, [&](const std::wstring& p) { events.notifyRenamed(wide(folder / "gone.txt"), p); return std::nullopt; }, true},
        {"getTrackedObject", file, [&](const std::wstring& p) { const TrackedObjectRecord r = objects.getTrackedObject(FileLocation(p)); return r.isValid() && r.getPath() == location(file); }, true},
        {"getRevisionInfo", file, [&](const std::wstring& p) { return browser.getRevisionInfo(object(p), 9999, revisions); }, true},
        {"getAllDirectoryRevisions", folder, [&](const std::wstring& p) { return browser.getAllDirectoryRevisions(object(p), revisions); }, true},
        {"isDirectory", folder, [&](const std::wstring& p) { return browser.isDirectory(object(p), recorded); }, true},
        {"isDirectoryByRevisionDate", folder, [&](const std::wstring& p) { return browser.isDirectory(object(p), std::uint32_t{4000000000}); }, true},
        {"getTags", file, [&](const std::wstring& p) { return browser.getTags(object(p), tags); }, true},
        {"getAllDirectoryTags", folder, [&](const std::wstring& p) { return browser.getAllDirectoryTags(object(p), directoryTags); }, true},
        {"isInSync", file, [&](const std::wstring& p) { bool inSync = false; return objects.isInSync(object(p), inSync).code == 0 && inSync; }, true},
        {"view", file, [&](const std::wstring& p) { return !objects.view(object(p), recorded).isEmpty(); }, true},
        {"viewByRevisionDate", file, [&](const std::wstring& p) { return !objects.viewByRevisionDate(object(p), future).isEmpty(); }, true},
        {"exportRevision", file, [&](const std::wstring& p) { return objects.exportRevision(object(p), recorded, location(exported)); }, true},
        {"exportRevision target", exported, [&](const std::wstring& p) { return objects.exportRevision(object(wide(file)), recorded, FileLocation(p)); }, true},
        {"exportByRevisionDate", file, [&](const std::wstring& p) { return objects.exportByRevisionDate(object(p), future, location(exported)); }, true},
        {"restore", file, [&](const std::wstring& p) { return objects.restore(object(p), recorded); }, true},
        {"restoreByRevisionDate", file, [&](const std::wstring& p) { return objects.restoreByRevisionDate(object(p), future); }, true},
        {"addTag", file, [&](const std::wstring& p) { return objects.addTag(object(p), L"checked"); }, true},
        {"excludeFromTracking", file, [&](const std::wstring& p) { return jobs.excludeFromTracking(FileLocation(p)).code == 0; }, true},
        {"includeToTracking", file, [&](const std::wstring& p) { return jobs.includeToTracking(FileLocation(p)).code == 0; }, true},
    };
    // Forms are the outer loop, so the whole method list runs once per form, against the state
    // left by the previous form.
    for (const PathForm& form : pathForms) {
        for (const Method& method : methods) {
            SCOPED_TRACE(std::string(method.name) + " with a " + form.name + " path");
            std::optional<bool> served;
            try {
                served = method.call(form.write(method.item));
            } catch (const CommunicationException& error) {
                ADD_FAILURE() << "no answer: " << error.what();
            }
            if (served) {
                // A call is expected to succeed only when the form is served and the method serves
                // canonical forms. For example, "file URL" with createTrackingJob must fail, and
                // "empty" with restore must fail.
                EXPECT_EQ(*served, form.served && method.servesCanonicalForms);
            }
            ASSERT_EQ(serverProcess(), server);
        }
    }

    // After all calls the worker must still record, the same process must be serving, and the
    // repository must verify. The job list must still hold the one original job, and the file must
    // keep its first content.
    EXPECT_TRUE(laterEventsAreRecorded("later.txt"));
    EXPECT_EQ(serverProcess(), server);
    EXPECT_TRUE(repositoryVerifies());
    ASSERT_EQ(storedJobs().size(), 1u);
    EXPECT_EQ(storedJobs()[0].getPath(), location(folder));
    EXPECT_EQ(TestEnvironment::readFile(file), "alpha\n");
}

TEST_F(SafeCallsContractTest, RestoreRecordsWhatItReplacesBeforeReplacingIt)
{
    TestEnvironment::writeFile(folder / "edited.txt", "recorded\n");
    TestEnvironment::writeFile(folder / "renewed.txt", "old file\n");
    TestEnvironment::writeFile(folder / "excluded.txt", "recorded\n");
    TestEnvironment::writeFile(folder / "sub/c.txt", "recorded\n");
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    jobs.setDefaultTrackingOptions(recursive);
    startTracking();
    const int recorded = newestRevision(folder);
    // Deleting renewed.txt and waiting for the deletion to be recorded makes its later re-creation
    // a new, unrecorded file. Restoring it to the recorded revision must still bring back "old
    // file".
    fs::remove(folder / "renewed.txt");
    events.notifyDeleted(wide(folder / "renewed.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder) > recorded; }));
    // Excluded after the first recording, so it has history but the job no longer tracks it.
    ASSERT_EQ(jobs.excludeFromTracking(location(folder / "excluded.txt")).code, 0);

    // Changes nobody reported yet: nothing of them is in the history.
    TestEnvironment::writeFile(folder / "edited.txt", "unrecorded edit\n");
    TestEnvironment::writeFile(folder / "renewed.txt", "unrecorded new file\n");
    TestEnvironment::writeFile(folder / "excluded.txt", "never recorded\n");
    TestEnvironment::writeFile(folder / "sub/c.txt", "unrecorded edit in a folder\n");
    TestEnvironment::writeFile(folder / "sub/d.txt", "unrecorded file in a folder\n");

    for (const char* name : {"edited.txt", "renewed.txt"}) {
        SCOPED_TRACE(name);
        const std::string unrecorded = TestEnvironment::readFile(folder / name);
        EXPECT_TRUE(objects.restore(TrackedObjectRecord(wide(folder / name)), recorded));
        EXPECT_EQ(TestEnvironment::readFile(folder / name), name == std::string("edited.txt") ? "recorded\n" : "old file\n");
        // The unreported content must have been committed before restore replaced it, so it
        // appears among the file's historic contents.
        EXPECT_TRUE(holds(contentsInHistory(folder / name), unrecorded));
    }
    // Restoring the folder records the unreported edit to c.txt and the new d.txt first, then
    // brings back c.txt's recorded content.
    EXPECT_TRUE(objects.restore(TrackedObjectRecord(wide(folder / "sub")), recorded));
    EXPECT_EQ(TestEnvironment::readFile(folder / "sub/c.txt"), "recorded\n");
    EXPECT_TRUE(holds(contentsInHistory(folder / "sub/c.txt"), "unrecorded edit in a folder\n"));
    // d.txt is read one revision before the newest, where the recording made before the restore
    // holds it.
    EXPECT_EQ(chxtest::runProgramOrThrow({"svn", "cat", "file://" + repository.string() + (folder / "sub/d.txt").string()
                                                          + "@" + std::to_string(newestRevision(folder) - 1)}),
              "unrecorded file in a folder\n");

    // What the job does not track cannot be recorded first, so it is not replaced; the answer
    // says so.
    ErrorData why;
    // restore fills the ErrorData when given one. The untracked file keeps its disk content
    // untouched.
    EXPECT_FALSE(objects.restore(TrackedObjectRecord(wide(folder / "excluded.txt")), recorded, &why));
    EXPECT_EQ(TestEnvironment::readFile(folder / "excluded.txt"), "never recorded\n");
    EXPECT_NE(why.code, 0);
    EXPECT_NE(why.message.find(L"is not tracked"), std::wstring::npos) << StringUtil::convertToUTF8(why.message);
    // Staging is searched under the job folder, where restore works.
    EXPECT_FALSE(stagingLeftBehind(folder));
    EXPECT_TRUE(repositoryVerifies());
}

TEST_F(SafeCallsContractTest, AFolderRestoreNeverDeletesASubfolderHoldingWhatTheHistoryLacks)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    jobs.setDefaultTrackingOptions(recursive);
    startTracking();
    const int before = newestRevision(folder);
    TestEnvironment::writeFile(folder / "sub/b.txt", "beta\n");
    // The test waits until b.txt has its own revision, so "sub" and its content are in the history
    // after "before".
    events.notifyCreated(wide(folder / "sub"), true);
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder / "sub/b.txt") > 0; }, std::chrono::seconds(60)));

    // A hidden file the job does not track: going back to before "sub" would delete it. The
    // answer names it.
    TestEnvironment::writeFile(folder / "sub/.keep-me", "never recorded\n");
    ErrorData why;
    // Going back to before "sub" existed would remove the subfolder, and with it a file never
    // recorded. The folder restore is refused, and neither file changes.
    EXPECT_FALSE(objects.restore(TrackedObjectRecord(wide(folder)), before, &why));
    EXPECT_EQ(TestEnvironment::readFile(folder / "sub/.keep-me"), "never recorded\n");
    EXPECT_EQ(TestEnvironment::readFile(folder / "sub/b.txt"), "beta\n");
    // The message names both the folder being restored and the exact file it would replace.
    EXPECT_EQ(why.message, wide(folder) + L" was not restored: it would replace " + wide(folder / "sub/.keep-me")
                               + L", which is not in the history.");

    // "sub" was not there at all then: restoring it alone has nothing to bring back.
    EXPECT_FALSE(objects.restore(TrackedObjectRecord(wide(folder / "sub")), before, &why));
    // why is reused. The check is on the text of the second refusal, which names the revision
    // asked for.
    EXPECT_NE(why.message.find(L"it was not in the history at revision " + std::to_wstring(before)),
              std::wstring::npos) << StringUtil::convertToUTF8(why.message);

    // Only recorded items in it: the subfolder goes, its content stays in the history.
    fs::remove(folder / "sub/.keep-me");
    const int withSub = newestRevision(folder / "sub/b.txt");
    EXPECT_TRUE(objects.restore(TrackedObjectRecord(wide(folder)), before));
    EXPECT_FALSE(fs::exists(folder / "sub"));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "alpha\n");
    // b.txt is read at the revision it was recorded in, proving that deleting "sub" on disk kept
    // its history.
    EXPECT_EQ(chxtest::runProgramOrThrow({"svn", "cat", "file://" + repository.string() + (folder / "sub/b.txt").string()
                                                          + "@" + std::to_string(withSub)}),
              "beta\n");
    EXPECT_TRUE(repositoryVerifies());
}

TEST_F(SafeCallsContractTest, ExportWritesNeitherIntoTheHistoryNorOverUnrecordedWork)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    TestEnvironment::writeFile(folder / "b.txt", "beta\n");
    startTracking();
    const TrackedObjectRecord file(wide(folder / "a.txt"));
    const int recorded = newestRevision(folder);

    // The targets cover the repository's own files, the job's working-copy metadata, and a .svn
    // folder outside any job. For each, existed records whether it was there, so the checks can
    // confirm the export neither created nor changed it.
    const fs::path refused[] = {repository / "db/current", repository / "format", folder / ".svn/wc.db",
                                folder / ".svn/pristine/x", environment.root() / "elsewhere/.svn/x"};
    for (const fs::path& target : refused) {
        SCOPED_TRACE(target.string());
        const bool existed = fs::exists(target);
        const std::string before = existed ? TestEnvironment::readFile(target) : std::string();
        EXPECT_FALSE(objects.exportRevision(file, recorded, location(target)));
        EXPECT_EQ(fs::exists(target), existed);
        if (existed) {
            EXPECT_EQ(TestEnvironment::readFile(target), before);
        }
    }
    fs::create_directories(environment.root() / "link");
    // A symlink into the repository. An export through it must be refused just as a direct path
    // is.
    fs::create_directory_symlink(repository / "db", environment.root() / "link/db");
    EXPECT_FALSE(objects.exportRevision(file, recorded, location(environment.root() / "link/db/current")));
    // The source lies outside every job, so there is nothing in the history to export.
    EXPECT_FALSE(objects.exportRevision(TrackedObjectRecord(wide(environment.root() / "a.txt")), recorded,
                                        location(environment.tempDir() / "a.txt")));
    EXPECT_TRUE(repositoryVerifies());

    // Over a tracked file with an unrecorded edit: the edit is recorded first.
    TestEnvironment::writeFile(folder / "b.txt", "unrecorded edit\n");
    // b.txt is tracked and holds an unreported edit. The export records that edit before writing
    // a.txt's content over it.
    EXPECT_TRUE(objects.exportRevision(file, recorded, location(folder / "b.txt")));
    EXPECT_EQ(TestEnvironment::readFile(folder / "b.txt"), "alpha\n");
    EXPECT_TRUE(holds(contentsInHistory(folder / "b.txt"), "unrecorded edit\n"));
    // Elsewhere an existing file is replaced whole.
    TestEnvironment::writeFile(environment.tempDir() / "out.txt", "old\n");
    EXPECT_TRUE(objects.exportRevision(file, recorded, location(environment.tempDir() / "out.txt")));
    EXPECT_EQ(TestEnvironment::readFile(environment.tempDir() / "out.txt"), "alpha\n");
    // Staging is searched over the whole root, since the exports wrote both inside and outside the
    // job.
    EXPECT_FALSE(stagingLeftBehind(environment.root()));
}

TEST_F(SafeCallsContractTest, ARepositoryMoveWhoseWorkingCopyCannotFollowKeepsTheOldRepository)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    startTracking();
    const int recorded = newestRevision(folder);
    const fs::path moved = environment.root() / "moved/repository";
    {
        // The lock is held only inside this scope, so the migration meets a busy working copy.
        // Afterwards the later checks run with the lock released.
        chxtest::WorkingCopyDatabaseLock busy(folder);
        const ErrorData result = admin.migrateRepository(location(moved));
        EXPECT_NE(result.code, 0);
        // Besides being nonzero, the code must differ from 50. The failure is expected to be told
        // with some other code and a message.
        EXPECT_NE(result.code, 50);
        EXPECT_FALSE(result.message.empty());
    }
    // Both the stored configuration and the live server must still name the old repository, and
    // nothing may be created at the target.
    EXPECT_EQ(stored().getRepositoryPath(), wide(repository));
    EXPECT_EQ(admin.getRepositoryPath(), location(repository));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(repositoryVerifies());
    EXPECT_EQ(newestRevision(folder), recorded);
    EXPECT_TRUE(laterEventsAreRecorded("later.txt"));
}

TEST_F(SafeCallsContractTest, FolderRulesWrittenWithBackslashesAreReadInTheSlashForm)
{
    // The repository must exist before the configuration is written, so the server reads the job
    // from the file rather than creating anything.
    chxtest::runProgramOrThrow({"svnadmin", "create", repository.string()});
    // In C++ source, "\\sub\\old\\" is the backslash pattern \sub\old\. The exclude rule comes
    // first, then the include rule.
    TestEnvironment::writeFile(configFile, olderConfiguration(repository, folder,
                                                              "<filter-criteria name=\"file-name\" type=\"exclude\">\\sub\\old\\</filter-criteria>"
                                                              "<filter-criteria name=\"file-name\" type=\"include\">\\sub\\</filter-criteria>"));
    const TrackingJob job = jobs.getTrackingJob(1);
    const TrackingOptions options = job.getOptions();
    const FilterList& rules = options.getFilterList();
    ASSERT_EQ(rules.getFilterCount(), 2);
    EXPECT_EQ(rules.getFilter(0)->getPattern(), L"/sub/old/");
    EXPECT_EQ(rules.getFilter(1)->getPattern(), L"/sub/");
    EXPECT_TRUE(job.isTracked(location(folder / "sub/a.txt")));
    // With the rules read in slash form, sub/a.txt is included and sub/old/a.txt is excluded.
    EXPECT_FALSE(job.isTracked(location(folder / "sub/old/a.txt")));

    EXPECT_EQ(jobs.setTrackingOptions(job).code, 0);
    const std::string saved = TestEnvironment::readFile(configFile);
    EXPECT_NE(saved.find(">/sub/old/<"), std::string::npos);
    EXPECT_NE(saved.find(">/sub/<"), std::string::npos);
    // Saving writes the slash form and leaves no backslash anywhere in the file.
    EXPECT_EQ(saved.find('\\'), std::string::npos);
}

TEST_F(SafeCallsContractTest, AConfigurationWithARuleThatCannotBeReadIsNeverWrittenBack)
{
    chxtest::runProgramOrThrow({"svnadmin", "create", repository.string()});
    const std::string configuration = olderConfiguration(
        repository, folder, "<filter-criteria name=\"file-name\" type=\"exclude\">/build*/x.o</filter-criteria>");
    TestEnvironment::writeFile(configFile, configuration);
    const TrackingJob job = jobs.getTrackingJob(1);
    ASSERT_TRUE(job.isValid());
    // Every change that would save the configuration is refused, and setTaggedOnlyDefault gives no
    // answer to check. The final byte-for-byte comparison proves that none of them rewrote the
    // file.
    EXPECT_NE(jobs.setTrackingOptions(job).code, 0);
    EXPECT_NE(jobs.excludeFromTracking(location(folder / "a.txt")).code, 0);
    admin.setTaggedOnlyDefault(true);
    EXPECT_EQ(TestEnvironment::readFile(configFile), configuration);
}

TEST_F(SafeCallsContractTest, IncludeAndExcludeKeepTheRestTrackedAndRefuseNamesTheJobListCannotCarry)
{
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    TestEnvironment::writeFile(folder / "odd<>name.txt", "odd\n");
    TestEnvironment::writeFile(folder / "odd<>name.skip", "odd\n");
    TrackingOptions skipping;
    // An exclude rule for "*.skip" in the defaults, so that odd<>name.skip starts untracked.
    FilterCriteriaPtr skip = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    skip->setPattern(L"*.skip");
    skip->setInclude(false);
    skipping.getFilterList().addFilter(skip);
    jobs.setDefaultTrackingOptions(skipping);
    const int id = startTracking();
    const auto tracks = [&](const char* name) { return jobs.getTrackingJob(id).isTracked(location(folder / name)); };

    // Two rounds check that a repeated exclude and include of one file neither stacks rules nor
    // stops new names such as new.txt from being tracked.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(jobs.excludeFromTracking(location(folder / "a.txt")).code, 0);
        EXPECT_FALSE(tracks("a.txt"));
        EXPECT_TRUE(tracks("new.txt"));
        ASSERT_EQ(jobs.includeToTracking(location(folder / "a.txt")).code, 0);
        EXPECT_TRUE(tracks("a.txt"));
        EXPECT_TRUE(tracks("new.txt"));
    }
    EXPECT_TRUE(laterEventsAreRecorded("new.txt"));

    // The configuration is kept as it is, so that the refused and no-op calls below can be shown
    // to leave it unchanged.
    const std::string configuration = TestEnvironment::readFile(configFile);
    // A name holding "<>" cannot be written into the job list, so excluding it is refused, and the
    // message quotes the name.
    const ErrorData excluded = jobs.excludeFromTracking(location(folder / "odd<>name.txt"));
    EXPECT_NE(excluded.code, 0);
    EXPECT_NE(excluded.message.find(L"<>"), std::wstring::npos);
    // Including the .skip file would need a rule naming it, so it is refused for the same reason.
    EXPECT_NE(jobs.includeToTracking(location(folder / "odd<>name.skip")).code, 0);
    // Already tracked: nothing to save.
    EXPECT_EQ(jobs.includeToTracking(location(folder / "odd<>name.txt")).code, 0);
    EXPECT_EQ(TestEnvironment::readFile(configFile), configuration);
    std::vector<TrackingJob> listed;
    EXPECT_EQ(jobs.getAllTrackingJobs(listed), 1);
    EXPECT_TRUE(jobs.getTrackingJob(id).isValid());
    // The odd file stayed tracked throughout and has a recorded revision.
    EXPECT_GT(newestRevision(folder / "odd<>name.txt"), 0);
}

} // namespace
