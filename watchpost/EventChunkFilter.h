#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "watchpost/AbstractChunkDispatcher.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/FSEventVisitor.h"
#include "zbcommon/FileLocation.h"

// Reduces one chunk of a job, sorted by serial, in place: each path ends with the events that
// leave the core server with the path's final state. An item that is still there is reported
// once (the first change or creation stands for later ones), an item that is gone at the end is
// reported deleted, a deletion followed by the item's return becomes a change (a change of a
// name still gone is no return), events below a folder that the chunk deleted vanish, and so do
// the deletions of its items reported before it, and renames whose paths the chunk already
// holds become creations, changes, deletions or nothing.
class EventChunkFilter : public FSEventVisitor {
public:
    EventChunkFilter();

    void filterEventChunk(AbstractChunkDispatcher::Chunk& chunk);

    // The first event of the chunk whose file or new file is `path`; an undefined event if none.
    FSEvent& findChunkEvent(const std::wstring& path);

    // Whether a deletion kept so far removed a folder strictly above `path`.
    bool isUnderDeletedLocation(const std::wstring& path);

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

private:
    // What the kept events say of a path so far.
    enum class PathState {
        Existing, // there before the chunk and still there (changed)
        Created,  // came into being in the chunk
        MovedIn,  // another item was renamed to it
        Deleted,  // removed
        MovedOut, // renamed away
    };
    struct PathRecord {
        PathState state;
        FSEvent* event;            // the kept event that reports this state, if any
        FSEvent* replacedDeletion; // a kept deletion of a folder that came back
    };

    static bool isPresent(PathState state);

    void visitChangeOrCreation(FSEvent& event);
    void recreate(FSEvent& event, PathRecord& record);
    void renameOntoPresentPath(FSEvent& event, bool oldSeen);
    void renameOntoFreePath(FSEvent& event, bool newSeen);
    void reportOldPathGone(FSEvent& rename);
    void claim(const std::string& path, PathState state, FSEvent* event,
               FSEvent* replacedDeletion = nullptr);
    void addDeletedLocation(const std::string& path);
    void dropDeletionsBelow(const std::string& folder);
    void forgetDeletedLocation(const std::string& path);
    // `location` as FileLocation writes it, in UTF-8.
    bool isUnderDeletedLocation(const std::string& location);
    static std::string normalizedOf(const std::string& path);

    // Paths in UTF-8, as the events hold them.
    std::map<std::string, PathRecord> seenPaths;
    std::set<std::string> deletedLocations; // as FileLocation writes the paths
    AbstractChunkDispatcher::Chunk* chunk = nullptr;
    FSEvent emptyEvent;
};
