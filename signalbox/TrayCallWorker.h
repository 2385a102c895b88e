#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TrackingJobManagerDelegate;

// Runs Signalbox's calls to other servers (Lookglass, the core server) on a thread of its own,
// one after another, so that the icon, its menu and Signalbox's own server keep answering while
// a call waits, also when the called server calls back into Signalbox. A call's outcome comes
// back as a function run on the thread of the object given with it.
class TrayCallWorker {
public:
    // Calls wait at most `callTimeout` for an answer (starting a server may take longer).
    explicit TrayCallWorker(std::chrono::microseconds callTimeout = std::chrono::seconds(10));
    ~TrayCallWorker();
    TrayCallWorker(const TrayCallWorker&) = delete;
    TrayCallWorker& operator=(const TrayCallWorker&) = delete;

    // What a call may use on the worker thread.
    class Context {
    public:
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        // The core server's job manager, kept for the worker's life.
        TrackingJobManagerDelegate& jobManager();
        // The same for questions the user did not ask for (the menu's state): it does not
        // start a core server quit on purpose.
        TrackingJobManagerDelegate& jobQuestions();
        std::chrono::microseconds callTimeout() const { return callTimeout_; }

    private:
        friend class TrayCallWorker;
        explicit Context(std::chrono::microseconds callTimeout);
        std::chrono::microseconds callTimeout_;
        std::unique_ptr<TrackingJobManagerDelegate> jobManager_;
        std::unique_ptr<TrackingJobManagerDelegate> jobQuestions_;
    };

    // Queues `call`; it runs on the worker thread and must not throw.
    void post(std::function<void(Context&)> call);

    // Queues `call`, then hands its result to `done` on the thread of `receiver` (dropped when
    // the receiver is gone by then).
    template <typename Result>
    void post(std::function<Result(Context&)> call, QObject* receiver, std::function<void(Result)> done)
    {
        QPointer<QObject> target(receiver);
        post([call = std::move(call), target, done = std::move(done)](Context& context) {
            Result result = call(context);
            if (target)
                QMetaObject::invokeMethod(target.data(), [done, result = std::move(result)] { done(result); },
                                          Qt::QueuedConnection);
        });
    }

    // Whether a call is queued or running.
    bool busy() const;

private:
    void run();

    std::chrono::microseconds callTimeout_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Context&)>> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
