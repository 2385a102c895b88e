/*
 * Checks EventChunkFilter, which reduces a chunk of queued file events in place. It marks events
 * undefined or rewrites their type, so each path keeps the events describing its state at the
 * chunk's end. Each table case builds events with serials 1, 2, ... under its own temporary folder
 * and creates only the listed folders on disk. It then filters the chunk and compares the
 * still-defined events, with the folder prefix stripped, against the expected lines. Further tests
 * cover a creation made from a rename, findChunkEvent and isUnderDeletedLocation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EventFactory.h"
#include "EventText.h"
#include "TestEnvironment.h"
#include "watchpost/EventChunkFilter.h"
#include "watchpost/NullDispatcher.h"

namespace {

// Paths in the cases are relative to a folder of the test's own; folders listed in a case
// exist on disk while it runs, every other path does not.
struct Step {
    FSEvent::EventType type;
    std::wstring file;
    // This stays empty except for renames, where file is the old path and newfile the new one.
    std::wstring newfile = L"";
};

struct ChunkCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected; // the defined events left, in chunk order
    // Only these exist on disk, so a case that depends on a path being a folder lists it here.
    std::vector<std::wstring> folders = {};
};

class EventChunkFilterTest : public ::testing::Test {
protected:
    std::vector<std::string> filtered(const ChunkCase& chunkCase)
    {
        // Each case gets a folder named after it, so cases run in one test never see each other's
        // folders.
        const std::filesystem::path root = environment.tempDir() / chunkCase.name;
        const std::wstring prefix = root.wstring() + L"/";
        for (const std::wstring& folder : chunkCase.folders) {
            std::filesystem::create_directories(root / folder);
        }
        AbstractChunkDispatcher::Chunk chunk;
        int serial = 0;
        for (const Step& step : chunkCase.steps) {
            // An empty newfile stays empty; adding the prefix would make it name the case folder
            // itself.
            const std::wstring newfile = step.newfile.empty() ? L"" : prefix + step.newfile;
            // Serials count from 1 in step order, which are the numbers the expected lines show.
            chunk.push_back({chxtest::makeEvent(step.type, ++serial, prefix + step.file, newfile),
                             &NullDispatcher::instance()});
        }
        EventChunkFilter filter;
        filter.filterEventChunk(chunk);
        // The filtered chunk is kept so that later tests can inspect its events, undefined ones
        // included.
        lastChunk = chunk;

        std::vector<std::string> lines;
        const std::string narrowPrefix = chxtest::narrow(prefix);
        for (const QueuedEvent& queued : chunk) {
            // Events the filter dropped stay in the chunk as undefined and are skipped here.
            if (!queued.event.isDefined()) {
                continue;
            }
            std::string line = chxtest::describeEvent(queued.event);
            // Every occurrence is erased, since an event that carries a new path names the prefix
            // twice, as in "renamed 2 o -> n".
            for (auto at = line.find(narrowPrefix); at != std::string::npos; at = line.find(narrowPrefix)) {
                line.erase(at, narrowPrefix.size());
            }
            lines.push_back(line);
        }
        return lines;
    }

    chxtest::TestEnvironment environment;
    AbstractChunkDispatcher::Chunk lastChunk;
};

// These one-letter aliases keep each case's steps short in the table.
constexpr auto C = FSEvent::CHANGED;
constexpr auto D = FSEvent::DELETED;
constexpr auto N = FSEvent::CREATED;
constexpr auto R = FSEvent::RENAMED;

TEST_F(EventChunkFilterTest, ReducesEachPathToWhatItIsAtTheEndOfTheChunk)
{
    // Worked case, the temporary-file save. The steps are created 1 a.tmp, changed 2 a.tmp,
    // deleted 3 a.doc and renamed 4 a.tmp to a.doc. The change is absorbed by the creation. The
    // deletion and the rename onto a.doc leave only "changed 4 a.doc", with the creation of a.tmp
    // kept.
    const std::vector<ChunkCase> cases = {
        {"creation stands for later changes", {{N, L"a.txt"}, {C, L"a.txt"}, {C, L"a.txt"}},
         {"created 1 a.txt"}},
        {"changes below a deleted folder vanish", {{D, L"d"}, {C, L"d/x.txt"}}, {"deleted 1 d"}},
        {"changes before the folder's deletion stay", {{C, L"d/x.txt"}, {D, L"d"}},
         {"changed 1 d/x.txt", "deleted 2 d"}},
        {"second deletion dropped, sibling prefix kept", {{D, L"d"}, {D, L"d"}, {D, L"dd"}},
         {"deleted 1 d", "deleted 3 dd"}},
        {"temporary file renamed to its final name", {{N, L"t.tmp"}, {R, L"t.tmp", L"t.doc"}},
         {"created 1 t.tmp", "created 2 t.doc"}},
        {"rename onto a changed file deletes the old name", {{C, L"a.txt"}, {R, L"b.txt", L"a.txt"}},
         {"changed 1 a.txt", "deleted 2 b.txt -> a.txt"}},
        {"rename onto a changed folder drops the change", {{C, L"n"}, {R, L"o", L"n"}},
         {"renamed 2 o -> n"}, {L"n"}},
        {"unrelated rename below a deleted folder stays", {{D, L"d"}, {R, L"d/a", L"d/b"}},
         {"deleted 1 d", "renamed 2 d/a -> d/b"}},
        {"paths differing in case are different", {{C, L"A.txt"}, {C, L"a.txt"}},
         {"changed 1 A.txt", "changed 2 a.txt"}},

        {"changed then deleted is deleted", {{C, L"a.txt"}, {D, L"a.txt"}}, {"deleted 2 a.txt"}},
        {"created then deleted is left to the working copy", {{N, L"a.txt"}, {D, L"a.txt"}},
         {"deleted 2 a.txt"}},
        {"deleted then created is changed", {{D, L"a.txt"}, {N, L"a.txt"}}, {"changed 2 a.txt"}},
        {"safe save through a temporary file",
         {{N, L"a.tmp"}, {C, L"a.tmp"}, {D, L"a.doc"}, {R, L"a.tmp", L"a.doc"}},
         {"created 1 a.tmp", "changed 4 a.doc"}},
        {"safe save through a hidden temporary file", {{D, L"a.doc"}, {R, L"~a.tmp", L"a.doc"}},
         {"renamed 2 ~a.tmp -> a.doc"}},
        {"safe save through a backup copy",
         {{R, L"a.doc", L"a.bak"}, {N, L"a.doc"}, {C, L"a.doc"}, {D, L"a.bak"}},
         {"changed 2 a.doc", "deleted 4 a.bak"}},
        {"changed file renamed keeps the rename", {{C, L"a.txt"}, {R, L"a.txt", L"b.txt"}},
         {"renamed 2 a.txt -> b.txt"}},
        {"two renames in a row, the item the first replaced is gone",
         {{R, L"a.txt", L"b.txt"}, {R, L"b.txt", L"c.txt"}},
         {"renamed 1 a.txt -> c.txt", "deleted 2 b.txt -> c.txt"}},
        {"renamed there and back", {{R, L"a.txt", L"b.txt"}, {R, L"b.txt", L"a.txt"}},
         {"changed 1 a.txt", "deleted 2 b.txt -> a.txt"}},
        {"renamed then deleted", {{R, L"a.txt", L"b.txt"}, {D, L"b.txt"}},
         {"deleted 1 a.txt -> b.txt", "deleted 2 b.txt"}},
        {"renamed away and a new item takes the name", {{R, L"a.txt", L"b.txt"}, {N, L"a.txt"}},
         {"renamed 1 a.txt -> b.txt", "created 2 a.txt"}},
        {"folder deleted and made again",
         {{D, L"d"}, {N, L"d"}, {N, L"d/x.txt"}},
         {"deleted 1 d", "created 2 d", "created 3 d/x.txt"}, {L"d"}},
        // A folder that went away and is there again may have lost items meanwhile: its
        // creation has the core server compare it with what it recorded.
        {"folder renamed there and back, an item deleted meanwhile",
         {{R, L"d", L"e"}, {D, L"e/x.txt"}, {R, L"e", L"d"}},
         {"created 1 d", "deleted 2 e/x.txt", "deleted 3 e -> d"}, {L"d"}},
        {"folder renamed away, a new one takes the name, the old one deleted",
         {{R, L"d", L"e"}, {N, L"d"}, {D, L"e"}},
         {"created 2 d", "deleted 3 e"}, {L"d"}},
        {"file renamed away, a new one takes the name, the old one deleted",
         {{R, L"a.txt", L"b.txt"}, {N, L"a.txt"}, {D, L"b.txt"}},
         {"changed 2 a.txt", "deleted 3 b.txt"}},
        // A writer closing files it deleted is reported changing them afterwards.
        {"database closing: its log written into it, both side files deleted",
         {{C, L"app.db"}, {D, L"app.db-wal"}, {D, L"app.db-shm"}, {C, L"app.db-shm"}, {C, L"app.db-wal"}},
         {"changed 1 app.db", "deleted 2 app.db-wal", "deleted 3 app.db-shm"}},
        {"a change of a deleted folder that is there again brings it back",
         {{D, L"d"}, {C, L"d"}}, {"deleted 1 d", "created 2 d"}, {L"d"}},
        {"a removed folder takes the deletions of its items along",
         {{D, L"d/x.txt"}, {D, L"d/e/y.txt"}, {D, L"d/e"}, {C, L"dd/z.txt"}, {D, L"d"}, {D, L"dd/w.txt"}},
         {"changed 4 dd/z.txt", "deleted 5 d", "deleted 6 dd/w.txt"}},
        {"a removed folder made again is compared as a whole",
         {{D, L"d/x.txt"}, {D, L"d"}, {N, L"d"}}, {"deleted 2 d", "created 3 d"}, {L"d"}},
    };
    for (const ChunkCase& chunkCase : cases) {
        SCOPED_TRACE(chunkCase.name);
        // SCOPED_TRACE names the case in any failure, since all cases share one test.
        EXPECT_EQ(filtered(chunkCase), chunkCase.expected);
    }
}

TEST_F(EventChunkFilterTest, CreationMadeFromARenameRemembersIt)
{
    // Event 2 becomes a creation of t.doc. It keeps RENAMED as its previous type and has its new
    // path cleared, because the new name is now its file.
    filtered({"from rename", {{N, L"t.tmp"}, {R, L"t.tmp", L"t.doc"}}, {}});
    // Index 1 still holds serial 2, since filtered events stay in the chunk in step order.
    const FSEvent& creation = lastChunk.at(1).event;
    EXPECT_EQ(creation.getType(), FSEvent::CREATED);
    EXPECT_EQ(creation.getPreviousType(), FSEvent::RENAMED);
    EXPECT_TRUE(creation.getNewFile().empty());
}

TEST_F(EventChunkFilterTest, FindChunkEventSearchesBothPathsInChunkOrder)
{
    AbstractChunkDispatcher::Chunk chunk = {
        {chxtest::changed(1, L"/w/a"), &NullDispatcher::instance()},
        {chxtest::renamed(2, L"/w/b", L"/w/c"), &NullDispatcher::instance()},
        {chxtest::changed(3, L"/w/c"), &NullDispatcher::instance()},
    };
    EventChunkFilter filter;
    filter.filterEventChunk(chunk);
    // The match may be on an old or a new path. The first in chunk order wins: the rename with
    // serial 2 ends at /w/c before change 3 of it.
    EXPECT_EQ(filter.findChunkEvent(L"/w/c").getSerial(), 2);
    // When no event matches, the result is an undefined event.
    EXPECT_FALSE(filter.findChunkEvent(L"/w/nothing").isDefined());
    // No event in this chunk is a deletion, so no path lies under a deleted location.
    EXPECT_FALSE(filter.isUnderDeletedLocation(L"/w/a"));
}

TEST_F(EventChunkFilterTest, UnderDeletedLocationMeansStrictlyBelowAKeptDeletion)
{
    AbstractChunkDispatcher::Chunk chunk = {
        {chxtest::deleted(1, L"/w/d"), &NullDispatcher::instance()},
        {chxtest::deleted(2, L"/w/e/f"), &NullDispatcher::instance()},
        {chxtest::deleted(3, L"/w/g"), &NullDispatcher::instance()},
        {chxtest::created(4, L"/w/g"), &NullDispatcher::instance()}, // back again: no longer deleted
    };
    EventChunkFilter filter;
    filter.filterEventChunk(chunk);
    // Only paths strictly below a kept deletion count. The deleted path itself, a trailing slash,
    // a sibling sharing its string prefix (/w/dx) and its parents do not. /w/g was created again,
    // so nothing below it counts. /w/e/f covers only its own children, not /w/e/x.
    const std::pair<std::wstring, bool> cases[] = {
        {L"/w/d/x", true},  {L"/w/d/x/y/z", true}, {L"/w/e/f/x", true},  {L"/w/d", false},
        {L"/w/d/", false},  {L"/w/dx", false},     {L"/w/dx/y", false},  {L"/w/e", false},
        {L"/w/e/x", false}, {L"/w/g/x", false},    {L"/w", false},       {L"/", false},
    };
    for (const auto& [path, under] : cases)
        EXPECT_EQ(filter.isUnderDeletedLocation(path), under) << chxtest::narrow(path);
}

} // namespace
