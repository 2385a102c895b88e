// Every method of IComHubworks called with hostile values straight through the generated proxy:
// each answers with its error or empty answer, and the server, the repository and "zb.xml"
// come through whole.
#include "HubworksProxyTest.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

// Adds to the proxy fixture only a way to tell which process serves the bus name.
class HostileInputBusTest : public chxtest::HubworksProxyTest {
protected:
    // Compared with the process taken before the calls: a server that ended and was started again
    // would show a different process.
    pid_t serverProcess() const { return bus.processServing(std::string(COM_CLASS_ComHubworks.busName)); }
};

// One set of hostile values: a text for every path and text parameter, a number for every id,
// count and revision, a date for every date.
struct Hostile {
    // Printed in each failure's trace, and matched against "root" where a directory answer is
    // allowed.
    std::string name;
    std::string text;
    // Given as a job id, a revision, a count and a tray setting alike.
    std::int32_t number;
    std::int64_t date;
    // The text names a possible item inside the tracked folder: a lookup may find its job.
    bool insideTheJob = false;
};

TEST_F(HostileInputBusTest, EveryMethodAnswersHostileValuesAndTheServerAndHistoryComeThroughWhole)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    // The first job on a new repository gets id 1; its folder is the one the hostile texts aim
    // into.
    const auto [id, created] = server().createTrackingJob(folder.string(), wire::Options(0, 1, 1, 0, ""));
    ASSERT_EQ(created.get<1>(), 0) << created.get<0>();
    ASSERT_EQ(id, 1);
    // A revision that exists, for the calls aimed at a real item.
    const std::int32_t recorded = newestRevision(folder);
    const pid_t process = serverProcess();

    constexpr std::int32_t intMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t intMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t dateMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t dateMin = std::numeric_limits<std::int64_t>::min();
    // Eight inputs. "huge" is a slash followed by 1 << 20 = 1048576 letters, and "name too long"
    // has a 300-character last part. The three marked insideTheJob start with the tracked folder's
    // path.
    const Hostile inputs[] = {
        {"empty", "", 0, 0},
        {"huge", "/" + std::string(1 << 20, 'h'), -1, -1},
        {"outside every job", (environment.root() / "elsewhere/x.txt").string(), intMin, dateMin},
        {"name too long", (folder / std::string(300, 'n')).string(), intMax, dateMax, true},
        {"relative", "docs/a.txt", 99, -3155760000},
        {"control characters", folder.string() + "/a\n\t.txt", -99, 4102444800, true},
        {"list separators", folder.string() + "/x<>file-name<>*<>E<<>>1<>", 2, 253402300800, true},
        {"root", "/", 100000, 1},
    };

    // An existing file outside every job: a move, a new repository or a job there is refused.
    TestEnvironment::writeFile(environment.root() / "elsewhere/x.txt", "x\n");
    // Each call answers whether it gave the refusal or empty answer its method promises; the
    // answers for a name inside the job and of calls on a real item with a hostile target or
    // text are not judged, only survived.
    using Call = std::function<bool(const Hostile&)>;
    // A refusal needs both a nonzero code in the second field and a message in the first; either
    // one alone fails the check.
    const auto refused = [](const wire::Error& error) { return error.get<1>() != 0 && !error.get<0>().empty(); };
    // The hostile number serves as the job's id and inside its options, and the hostile text
    // serves as both its path and its options text.
    const auto job = [](const Hostile& in) {
        return wire::Job(in.number, in.text, 1, 0, 0, wire::Options(1, 1, 0, in.number, in.text));
    };
    // pauseTrackingJob and resumeTrackingJob answer nothing, so a refusal can show only as a bus
    // error. This lambda catches that error itself, so those two calls never reach the loop's
    // catch, and returning normally counts as no refusal.
    const auto unknownJobRefused = [](const std::function<void()>& call) {
        try {
            call();
            return false;
        } catch (const sdbus::Error& error) {
            return error.getName().find("E_INVALIDARG") != std::string::npos || !error.getMessage().empty();
        }
    };
    // Each entry calls one method, or one method on a real item, and returns true when the answer
    // is the zero, the empty text or the refusal that method gives for bad input. The notify calls
    // answer nothing, so they return true and only survival is judged. setShowSystemTrayIcon must
    // read back the number it set. isDirectory may answer otherwise for "root", and on the real
    // folder when the number is 2. getRevisionInfo on the real folder must find it and, for a
    // number of 0 or less, give at least one revision.
    const std::pair<const char*, Call> methods[] = {
        {"createTrackingJob", [&](const Hostile& in) { return refused(std::get<1>(server().createTrackingJob(in.text, wire::Options(1, 1, 0, in.number, in.text)))); }},
        {"getTrackingJob", [&](const Hostile& in) { return server().getTrackingJob(in.number).get<0>() == 0; }},
        {"getTrackingJobByPath", [&](const Hostile& in) { return server().getTrackingJobByPath(in.text).get<0>() == 0; }},
        {"getTrackingForJob", [&](const Hostile& in) { return server().getTrackingForJob(in.text).get<0>() == 0; }},
        {"pauseTrackingJob", [&](const Hostile& in) { return unknownJobRefused([&] { server().pauseTrackingJob(in.number); }); }},
        {"resumeTrackingJob", [&](const Hostile& in) { return unknownJobRefused([&] { server().resumeTrackingJob(in.number); }); }},
        {"restoreTrackingJob", [&](const Hostile& in) { return server().restoreTrackingJob(job(in)) == 0; }},
        {"stopDeleteTrackingJob", [&](const Hostile& in) { return std::get<0>(server().stopDeleteTrackingJob(in.number)) == 0; }},
        {"setTrackingOptions", [&](const Hostile& in) { return refused(server().setTrackingOptions(job(in))); }},
        {"excludeFromTracking", [&](const Hostile& in) { return refused(server().excludeFromTracking(in.text)); }},
        {"includeToTracking", [&](const Hostile& in) { return refused(server().includeToTracking(in.text)); }},
        {"createTrackingJobPossible", [&](const Hostile& in) { return refused(server().createTrackingJobPossible(in.text)); }},
        {"createNewRepository", [&](const Hostile& in) { return server().createNewRepository(in.text) == 0; }},
        {"migrateRepository", [&](const Hostile& in) { return refused(server().migrateRepository(in.text)); }},
        {"notifyChanged", [&](const Hostile& in) { server().notifyChanged(in.text); return true; }},
        {"notifyDeleted", [&](const Hostile& in) { server().notifyDeleted(in.text); return true; }},
        {"notifyCreated", [&](const Hostile& in) { server().notifyCreated(in.text, 1); return true; }},
        {"notifyRenamed", [&](const Hostile& in) { server().notifyRenamed(in.text, in.text + "x"); return true; }},
        {"getTrackedObject", [&](const Hostile& in) { return server().getTrackedObject(in.text).get<0>().empty(); }},
        {"getTrackedObjectInfo", [&](const Hostile& in) { return std::get<1>(server().getTrackedObjectInfo(objectOf(in.text))) == 0; }},
        {"restore", [&](const Hostile& in) { return std::get<0>(server().restore(objectOf(in.text), in.number)) == 0; }},
        {"restoreByRevisionDate", [&](const Hostile& in) { return std::get<0>(server().restoreByRevisionDate(objectOf(in.text), in.date)) == 0; }},
        {"view", [&](const Hostile& in) { return server().view(objectOf(in.text), in.number).empty(); }},
        {"viewByRevisionDate", [&](const Hostile& in) { return server().viewByRevisionDate(objectOf(in.text), in.date).empty(); }},
        {"exportRevision", [&](const Hostile& in) { return server().exportRevision(objectOf(in.text), in.number, in.text) == 0; }},
        {"exportRevision of a real item", [&](const Hostile& in) { server().exportRevision(objectOf((folder / "a.txt").string()), recorded, in.text); return true; }},
        {"exportByRevisionDate", [&](const Hostile& in) { return server().exportByRevisionDate(objectOf(in.text), in.date, in.text) == 0; }},
        {"addTag", [&](const Hostile& in) { return server().addTag(objectOf(in.text), in.text) == 0; }},
        {"addTag to a real item", [&](const Hostile& in) { server().addTag(objectOf((folder / "a.txt").string()), in.text); return true; }},
        {"isInSync", [&](const Hostile& in) { return refused(std::get<1>(server().isInSync(objectOf(in.text)))); }},
        {"getAllDirectoryObjects", [&](const Hostile& in) { return std::get<1>(server().getAllDirectoryObjects(objectOf(in.text))) == 0; }},
        {"getRevisionInfo", [&](const Hostile& in) { return std::get<1>(server().getRevisionInfo(objectOf(in.text), in.number)) == 0; }},
        {"getRevisionInfo of a real item", [&](const Hostile& in) { const auto [revisions, found] = server().getRevisionInfo(objectOf(folder.string()), in.number); return found == 1 && (in.number > 0 || revisions.size() >= 1u); }},
        {"getAllDirectoryRevisions", [&](const Hostile& in) { return std::get<1>(server().getAllDirectoryRevisions(objectOf(in.text))) == 0; }},
        {"isDirectory", [&](const Hostile& in) { return server().isDirectory(objectOf(in.text), in.number) == 0 || in.name == "root"; }},
        {"isDirectory of a real folder", [&](const Hostile& in) { return server().isDirectory(objectOf(folder.string()), in.number) == 0 || in.number == 2; }},
        {"isDirectoryByRevisionDate", [&](const Hostile& in) { return server().isDirectoryByRevisionDate(objectOf(in.text), in.date) == 0 || in.name == "root"; }},
        {"getAllDirectoryTags", [&](const Hostile& in) { return std::get<1>(server().getAllDirectoryTags(objectOf(in.text))) == 0; }},
        {"getTags", [&](const Hostile& in) { return std::get<1>(server().getTags(objectOf(in.text))) == 0; }},
        {"getLeftOutCheckout", [&](const Hostile& in) { return server().getLeftOutCheckout(in.text).empty(); }},
        {"setShowSystemTrayIcon", [&](const Hostile& in) { server().setShowSystemTrayIcon(1, in.number); return std::get<1>(server().getShowSystemTrayIcon()) == in.number; }},
    };

    // Every input meets every method, one call at a time, so the call that ends the server is the
    // one reported.
    for (const Hostile& input : inputs) {
        for (const auto& [name, call] : methods) {
            SCOPED_TRACE(std::string(name) + " with " + input.name);
            try {
                const bool answered = call(input);
                // A name inside the tracked folder may name a real item, so its answer is not
                // judged; the call must still neither throw nor end the server.
                if (!input.insideTheJob) {
                    EXPECT_TRUE(answered);
                }
            } catch (const sdbus::Error& error) {
                // An escaped bus error means the server answered with an error instead of its own
                // refusal or empty answer.
                ADD_FAILURE() << error.getName() << ": " << error.getMessage();
            }
            // ASSERT stops the test at the first call that ended the server, and the scoped trace
            // names that call and its input.
            ASSERT_EQ(serverProcess(), process);
        }
    }

    // Invalid UTF-8 never leaves the caller: the bus library refuses to send it.
    EXPECT_THROW(server().getTrackedObject("/\xff\xfe/a.txt"), sdbus::Error);
    EXPECT_THROW(server().notifyChanged((folder / "\xc3").string()), sdbus::Error);

    // After all the calls, the same process still starts its system and reports state 1.
    EXPECT_EQ(server().startSystem().get<1>(), 0);
    EXPECT_EQ(std::get<0>(server().getSystemState()), 1);
    EXPECT_EQ(serverProcess(), process);
    // The repository must still pass svnadmin verify after the hostile restores, tags and exports.
    chxtest::runProgramOrThrow({"svnadmin", "verify", "--quiet", repository.string()});
    // No hostile id is 1, so no create, restore or options change may have added a job or altered
    // the stored one: there must be one job, on its folder's path, with no filters.
    const std::vector<TrackingJob> jobs = storedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].getPath().getLocalPath(), StringUtil::convertFromUTF8(folder.string()));
    EXPECT_EQ(jobs[0].getOptions().getFilterList().getFilterCount(), 0);
    // No hostile createNewRepository or migrateRepository may have moved the repository.
    EXPECT_EQ(server().getRepositoryPath(), repository.string());
    // No hostile restore or export may have overwritten the tracked file.
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "alpha\n");

    // Recording still works: a file created now must become a revision within 60 seconds.
    TestEnvironment::writeFile(folder / "later.txt", "later\n");
    server().notifyCreated((folder / "later.txt").string(), 0);
    EXPECT_TRUE(chxtest::waitFor([&] { return newestRevision(folder / "later.txt") > 0; }, std::chrono::seconds(60)));
}

} // namespace
