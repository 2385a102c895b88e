#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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
    EventWorker(const EventWorker&) = delete;
    EventWorker& operator=(const EventWorker&) = delete;

    void post(ReportedEvent event);
    // Blocks until every event posted before the call has been recorded.
    void waitUntilIdle();
private:
    void run();

    Handler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<ReportedEvent> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace hubworks
