#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hubworks {

// One file event as Watchpost reports it, or a request to bring a whole tracked folder up
// to date (Rescan) or every active one (RescanAll, without a path).
struct ReportedEvent {
    enum class Kind { Changed, Deleted, Created, Renamed, Rescan, RescanAll };
    Kind kind = Kind::Changed;
    std::string path;    // the (new) path
    std::string oldPath; // renamed only
};

// Records reported events on a thread of its own, one at a time and in the order received,
// so that a report returns to its caller at once.
class EventWorker {
public:
    using Handler = std::function<void(const ReportedEvent&)>;

    explicit EventWorker(Handler handler);
    // Records what is queued, then ends the thread.
    ~EventWorker();
    // Ends the thread once the event in hand is handled; what is queued is dropped. The handler
    // may still post to this worker meanwhile, so its owner calls this before letting go of it.
    void stop();
    EventWorker(const EventWorker&) = delete;
    EventWorker& operator=(const EventWorker&) = delete;

    void post(ReportedEvent event);
    // Queues the event once `delay` has passed (a catch-up asked again after a failure). Events
    // not yet due are dropped when the worker ends; waitUntilIdle does not wait for them.
    void postAfter(ReportedEvent event, std::chrono::milliseconds delay);
    // Blocks until every event posted before the call has been recorded.
    void waitUntilIdle();
    // Drops the events not yet begun (the one being recorded ends as usual); answers how many.
    std::size_t discardQueued();
    // The events posted and not yet recorded, the one being recorded included.
    std::size_t waiting();
    // Whether an event of the kind about exactly `path` (a rename's old path) is queued and not
    // yet begun.
    bool isQueued(ReportedEvent::Kind kind, const std::string& path);
private:
    using Clock = std::chrono::steady_clock;
    struct DelayedEvent {
        Clock::time_point due;
        ReportedEvent event;
    };

    void run();
    void queueDueEvents();
    void noteQueued(const ReportedEvent& event);
    void noteTaken(const ReportedEvent& event);

    Handler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<ReportedEvent> queue_;
    std::vector<DelayedEvent> delayed_;
    // The queued deletions, creations and renames (by old path), which events about items
    // below or at their path may be left to.
    std::multiset<std::pair<ReportedEvent::Kind, std::string>> queuedItemEvents_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hubworks
