#pragma once

#include "watchpost/DelayedNotification.h"

#include <functional>
#include <memory>

// Carries records to where they are delivered.
class CDelayedNotifier {
public:
    virtual ~CDelayedNotifier() = default;
    virtual void post(std::unique_ptr<DelayedNotification> record) = 0;
};

// The one notification thread of the process. It runs while at least one of these objects
// lives and delivers every posted record, one at a time, in the order of posting.
//
// The thread never waits for itself: when the last object goes away on the notification thread
// (a handler that stops its own watches), the thread ends after the record it is delivering,
// unless a new object is made before that, in which case it simply goes on.
class CDelayedNotificationThread final : public CDelayedNotifier {
public:
    CDelayedNotificationThread();
    ~CDelayedNotificationThread() override;
    CDelayedNotificationThread(const CDelayedNotificationThread&) = delete;
    CDelayedNotificationThread& operator=(const CDelayedNotificationThread&) = delete;

    void post(std::unique_ptr<DelayedNotification> record) override;

    static bool isNotificationThread();
    static bool isRunning();

    // Waits until `barrier` is signalled. On the notification thread itself, which could never
    // see it signalled by waiting, the queued records are delivered meanwhile.
    static void waitFor(const DeliveryBarrier& barrier);
    // The same for any condition that the delivery of queued records makes true; off the
    // notification thread it is tested every few milliseconds.
    static void waitUntil(const std::function<bool()>& condition);

    // Runs `dispose`, which deletes `wrapper`, at once, unless a record of that wrapper is being
    // delivered further up this thread's stack (a handler that stops its own watch from a
    // callback): then right after that delivery returns.
    static void disposeWhenIdle(const CDelayedDirectoryChangeHandler* wrapper, std::function<void()> dispose);
};
