#pragma once

#include "platform/base/ThreadNotice.h"

#include <QThread>

#include <memory>

// A reusable worker thread that makes one core-server call at a time while the main thread
// keeps the window alive. Each call's arguments are copied into the thread object before it
// starts and its results copied out after it ended, so nothing of the caller is touched while
// the main thread goes on processing events.
class HubworksCallerThread : public QThread {
public:
    ~HubworksCallerThread() override;

    // Starts `call` on the worker with the starting thread's priority.
    void startCall();
    // The worker's body, selected by the call code.
    virtual void call() = 0;

    // Returns when the thread no longer runs; meanwhile handles every event but user input.
    static void waitProcessingEvents(HubworksCallerThread& thread);

    // The main thread's side of one call: busy indicator on, start, wait, busy indicator off.
    static void runWithIndicator(HubworksCallerThread& thread);

    // Runs a call on `own`, or on a spare thread object when `own` still carries a call that an
    // event handled during the wait interrupted. `prepare` stores presets and arguments,
    // `collect` reads the results.
    template <typename Thread, typename Prepare, typename Collect>
    static auto callOnWorker(Thread& own, Prepare prepare, Collect collect)
    {
        std::unique_ptr<Thread> spare;
        Thread* worker = &own;
        if (own.isRunning()) {
            spare = std::make_unique<Thread>();
            worker = spare.get();
        }
        prepare(*worker);
        runWithIndicator(*worker);
        return collect(*worker);
    }

protected:
    HubworksCallerThread() = default;

private:
    void run() override;

    platform::ThreadNotice callEnded_;
};

// An empty marker of the delegates whose slow calls run on a worker thread.
class HubworksDelegate {};
