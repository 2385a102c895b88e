#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watchpost/AbstractChunkDispatcher.h"
#include "watchpost/FSEventSink.h"
#include "watchpost/RepositoryFileEventFilter.h"
#include "watchpost/TrackingOptionsFileEventFilter.h"
#include "watchpost/UserCheckoutFileEventFilter.h"
#include "zbcommon/TrackingJob.h"

// The dispatcher of one tracking job. It drops what the job does not want (events of a paused
// job, excluded files, the repository folder, what lies in a checkout of the user's), collects the rest until no event has come for
// the interval, reduces the chunk, checks each event against the working copy and reports what
// is left to the job's event sink, in serial order. When a report fails, the job is asked to
// catch up (a change of its own folder) after `retryDelay`, and again, each time twice as late
// (at most a minute), until the core server takes that request.
class GenericChunkDispatcher : public AbstractChunkDispatcher {
public:
    static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{750};
    static constexpr std::chrono::milliseconds DEFAULT_RETRY_DELAY{5000};
    static constexpr std::chrono::milliseconds LONGEST_RETRY_DELAY{60000};

    // Without a filter, the job's events are checked against its Subversion working copy
    // (GenericEventFilter).
    GenericChunkDispatcher(const TrackingJob& job, std::unique_ptr<FSEventSink> sink,
                           std::unique_ptr<FSEventFilter> filter = nullptr,
                           std::chrono::milliseconds interval = DEFAULT_INTERVAL,
                           std::chrono::milliseconds maxDelay = DEFAULT_MAX_DELAY,
                           std::chrono::milliseconds retryDelay = DEFAULT_RETRY_DELAY);
    // Drops what is still queued and waits only for the event being reported. To remove a job,
    // the drive watcher first makes its pre-dispatcher forget this dispatcher (under the job-list
    // lock) and then deletes it after releasing that lock, so a slow core server never holds up
    // the notification thread.
    ~GenericChunkDispatcher() override;

    // The job was paused or resumed. Safe on any thread.
    void updateJob(const TrackingJob& job);

    void registerForDispatching(const FSEvent& event, IEventDispatcher& dispatcher) override;

    // Serial of the last event reported (the highest so far); 0 before the first report.
    std::int32_t getLastSerial() const { return lastSerial.load(); }

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

protected:
    void dispatchQueue(Chunk& chunk) override;

private:
    bool accepts(const FSEvent& event) const;
    void applyPendingJob();
    std::vector<FSEvent> filterChunk(Chunk& chunk);
    // False when a report failed.
    bool report(std::vector<FSEvent>& kept);
    // Reports kept[begin, end) in one go; answers how many reports were attempted.
    std::size_t reportSlice(std::vector<FSEvent>& kept, std::size_t begin, std::size_t end, bool& delivered);
    // Keeps a report's text for the slice and answers a view of it.
    std::wstring_view reportText(std::wstring text);
    void askForCatchUpLater();

    // The job copies of the registering side. Registration runs on the drive's notification
    // thread and on the pre-dispatcher's thread, so the filters (whose locations cache what
    // they read) are used under this lock, which updateJob holds only to swap in new copies.
    mutable std::mutex jobLock;
    TrackingJob job;
    TrackingOptionsFileEventFilter optionsFilter;
    RepositoryFileEventFilter repositoryFilter;
    UserCheckoutFileEventFilter checkoutFilter;

    // The job for the dispatch side, handed over at the start of the next chunk.
    std::optional<TrackingJob> pendingJob; // guarded by jobLock

    // Used on the dispatch thread only.
    std::unique_ptr<FSEventFilter> genericFilter;
    std::unique_ptr<FSEventSink> sink;
    std::vector<FileEventReport> reports; // a slice's reports, made by the visit operations
    std::vector<std::wstring> reportTexts; // their paths
    std::atomic<std::int32_t> lastSerial{0};
    const std::chrono::milliseconds firstRetryDelay;
    std::chrono::milliseconds nextRetryDelay;
};
