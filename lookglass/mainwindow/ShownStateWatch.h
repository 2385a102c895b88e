#pragma once

#include "platform/base/ThreadNotice.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QSocketNotifier;

// What the core server says now about what a page shows: every tracking job with its state, and
// the newest revision of the path the history browser follows.
struct ServerState {
    std::vector<TrackingJob> jobs;
    FileLocation revisionPath;         // empty when no revision was asked for
    std::optional<int> newestRevision; // of revisionPath, when the core server listed one
};

// Reads a ServerState on a thread of its own, with delegates made there, that reach only a
// core server that runs: a window left open must not bring back a core server that was quit. Its
// end is told through a notice an event loop can watch. A reader destroyed while its question is
// still under way leaves the thread to end by itself (a core server that does not answer must
// not hold the window's process): what the thread uses is shared with it, never the reader's.
class ServerStateReader {
public:
    explicit ServerStateReader(FileLocation revisionPath);
    ~ServerStateReader();
    ServerStateReader(const ServerStateReader&) = delete;
    ServerStateReader& operator=(const ServerStateReader&) = delete;

    void start();
    int endDescriptor() const { return shared_->ended.descriptor(); }
    // After the notice: waits for the thread's very end and orders its results before the reader's.
    void collect();
    // Nothing when the core server failed or does not run; read after collect().
    const std::optional<ServerState>& answer() const { return shared_->answer; }

private:
    struct Shared {
        FileLocation revisionPath;
        std::optional<ServerState> answer;
        platform::ThreadNotice ended;
    };
    static void read(Shared& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Asks the core server every few seconds, while the window shows a page that follows changes made
// elsewhere (a job paused, resumed or stopped by another program, new revisions), what such a page
// would need. The question runs on a worker, so the window never waits for it, and the next one
// is asked an interval after the previous answer was handled: a page reloaded for an answer leaves
// the user that long before the next reload. The window decides whether and what to ask, and what
// to do with the answer.
class ShownStateWatch : public QObject {
public:
    static constexpr int DEFAULT_INTERVAL_MS = 3000;

    // Whether to ask now, and for which path's newest revision (an empty path: jobs only).
    using Question = std::function<std::optional<FileLocation>()>;
    using Answered = std::function<void(const ServerState&)>;

    ShownStateWatch(Question question, Answered answered, QObject* parent = nullptr);
    // Never waits for a question still running: its thread ends by itself.
    ~ShownStateWatch() override;

    void setInterval(int milliseconds);
    // Asking every interval begins (again) or ends.
    void start();
    void stop();
    bool isWatching() const { return watching_; }
    bool isAsking() const { return reader_ != nullptr; }

private:
    void askIfDue();
    void answerArrived();
    void scheduleNext();

    Question question_;
    Answered answered_;
    QTimer timer_;
    bool watching_ = false;
    std::unique_ptr<ServerStateReader> reader_;
    QSocketNotifier* readerEnded_ = nullptr; // a child, while reader_ runs
};
