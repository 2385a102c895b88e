#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "watchpost/FSEventFilter.h"
#include "watchpost/SvnAdapter.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"

// Compares each event of a chunk with the file system and the Subversion working copy of the
// tracked folder and rewrites it into what the core server has to hear: a change of a file the
// working copy does not know is a creation, the deletion of an unknown file is nothing, and so
// on. Runs on the job dispatcher's thread only.
class GenericEventFilter : public FSEventFilter {
public:
    // Uses the working-copy adapter of the repository named in the configuration file.
    GenericEventFilter();
    explicit GenericEventFilter(std::unique_ptr<SvnAdapter> adapter);

    void setJob(const TrackingJob& job) override;
    void setLastDispatchedSerial(std::int32_t serial) { lastDispatchedSerial = serial; }

    // Reads at once the working-copy state of every path that filtering these events will ask
    // for (SvnAdapter::getFileObjectStates: a folder at a time), and answers from it until
    // forgetWorkingCopyStates. Events are recognised by serial and path; an event it does not
    // know is asked about as it comes.
    void learnWorkingCopyStates(const std::vector<const FSEvent*>& events);
    void forgetWorkingCopyStates();

    // True also when the working copy cannot tell (see workingCopyState).
    bool isVersioned(const std::wstring& path);
    bool isAccessible(FileLocation& location);

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

private:
    // Unknown: the query failed (a busy working copy, a library error). The item may be
    // versioned, so an event about it is passed on as it came rather than dropped or rewritten.
    enum class WorkingCopyState { Versioned, NotVersioned, Unknown };

    // Whether the path, or a folder on its way below the job's folder, has a hidden or "~" name:
    // the fixed rules leave such items out, so the working copy never holds them (the core
    // server's staging folder of a restore, an editor's temporary folder) and is not asked.
    bool isNeverRecorded(const std::wstring& path) const;
    WorkingCopyState workingCopyState(const std::wstring& path);
    // The state of the event's file (or new file), learnt or asked now.
    WorkingCopyState workingCopyStateOf(const FSEvent& event, bool ofNewFile);
    static WorkingCopyState stateOf(const SvnAdapter::PathState& answer);
    bool isAccessible(const std::wstring& path);

    // What learnWorkingCopyStates read, by serial: the paths are kept as hashes only, so that a
    // chunk of a burst costs a few bytes per event.
    struct LearntState {
        std::int32_t serial = 0;
        std::size_t fileHash = 0;
        std::size_t newFileHash = 0;
        WorkingCopyState file = WorkingCopyState::Unknown;
        WorkingCopyState newFile = WorkingCopyState::Unknown;
        bool hasNewFile = false;
    };
    std::vector<LearntState> learnt; // sorted by serial

    std::unique_ptr<SvnAdapter> svnAdapter;
    bool enabled = true;
    TrackingJob job;
    std::int32_t lastDispatchedSerial = 0;
};
