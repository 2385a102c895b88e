/*
 * Fakes the systemd user manager on the session bus. The constructor opens a connection, registers
 * the Manager methods on the systemd object, claims the bus name, then starts serve() on its own
 * thread. Method handlers run on that thread. Each one records the call, may throw a scripted
 * error, and updates the enabled and running sets under mutex_. JobRemoved signals are usually
 * queued in pendingSignals_, and serve() emits them only after draining requests, so they follow
 * the reply. Delayed or scripted stops finish on extra threads, which queue their signal and wake
 * the loop through an eventfd. Accessors copy the state under the same mutex.
 */
#include "FakeSystemdManager.h"

#include "platform/dbus/UserServiceManager.h"

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>
#include <tuple>

namespace chxtest {

namespace {

using Change = sdbus::Struct<std::string, std::string, std::string>;
constexpr const char* MANAGER = platform::dbus::SYSTEMD_MANAGER_INTERFACE;

} // namespace

// A non-blocking eventfd: a write adds to its counter and makes it readable, and one read in
// serve() takes all pending wakes at once.
FakeSystemdManager::FakeSystemdManager() : wakeEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!wakeEvent_.valid())
        throw std::runtime_error("FakeSystemdManager: eventfd failed");
    // The methods are registered before the name is requested, and the serving thread starts only
    // once the connection and object exist.
    connection_ = sdbus::createSessionBusConnection();
    object_ = sdbus::createObject(*connection_, platform::dbus::SYSTEMD_OBJECT_PATH);
    registerMethods();
    connection_->requestName(platform::dbus::SYSTEMD_BUS_NAME);
    loop_ = std::thread([this] { serve(); });
}

// Job threads are joined first, outside the lock, because each one takes mutex_ and calls wake().
// Signals they queued are still emitted, since serve() emits before it checks stopping_. The
// object and connection are released only after the loop thread has ended, because serve() uses
// them.
FakeSystemdManager::~FakeSystemdManager()
{
    std::vector<std::thread> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobThreads_);
    }
    for (auto& job : jobs)
        job.join();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    loop_.join();
    object_.reset();
    connection_.reset();
}

void FakeSystemdManager::registerMethods()
{
    // Subscribe and Unsubscribe are only recorded; nothing is scripted or changed.
    object_->registerMethod("Subscribe").onInterface(MANAGER).implementedAs([this] { record("Subscribe", ""); });
    object_->registerMethod("Unsubscribe").onInterface(MANAGER).implementedAs([this] { record("Unsubscribe", ""); });
    // The call is recorded before the failure check, so a failed Reload still appears in calls(),
    // but only a successful one is counted.
    object_->registerMethod("Reload").onInterface(MANAGER).implementedAs([this] {
        record("Reload", "");
        failIfScripted("Reload", "");
        std::lock_guard lock(mutex_);
        ++reloads_;
    });
    object_->registerMethod("EnableUnitFiles")
        .onInterface(MANAGER)
        .implementedAs([this](const std::vector<std::string>& units, bool, bool) {
            std::vector<Change> changes;
            for (const auto& unit : units) {
                record("EnableUnitFiles", unit);
                failIfScripted("EnableUnitFiles", unit);
            }
            std::lock_guard lock(mutex_);
            for (const auto& unit : units)
                if (enabled_.insert(unit).second)
                    changes.push_back(Change("symlink", "default.target.wants/" + unit, unit));
            return std::make_tuple(true, changes);
        });
    object_->registerMethod("DisableUnitFiles")
        .onInterface(MANAGER)
        .implementedAs([this](const std::vector<std::string>& units, bool) {
            std::vector<Change> changes;
            for (const auto& unit : units) {
                record("DisableUnitFiles", unit);
                failIfScripted("DisableUnitFiles", unit);
            }
            std::lock_guard lock(mutex_);
            for (const auto& unit : units)
                if (enabled_.erase(unit) > 0)
                    changes.push_back(Change("unlink", "default.target.wants/" + unit, ""));
            return changes;
        });
    object_->registerMethod("StartUnit")
        .onInterface(MANAGER)
        .implementedAs([this](const std::string& unit, const std::string&) {
            record("StartUnit", unit);
            failIfScripted("StartUnit", unit);
            std::lock_guard lock(mutex_);
            running_.insert(unit);
            const std::uint32_t id = nextJob_++;
            const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
            pendingSignals_.push_back({id, job, unit, "done"});
            return sdbus::ObjectPath(job);
        });
    object_->registerMethod("StopUnit")
        .onInterface(MANAGER)
        .implementedAs([this](const std::string& unit, const std::string&) {
            record("StopUnit", unit);
            failIfScripted("StopUnit", unit);
            return sdbus::ObjectPath(queueStop(unit));
        });
    // The argument types of the signal match PendingSignal: id, job path, unit, result.
    object_->registerSignal("JobRemoved")
        .onInterface(MANAGER)
        .withParameters<std::uint32_t, sdbus::ObjectPath, std::string, std::string>();
    object_->finishRegistration();
}

// A stop follows one of three paths. When asked, JobRemoved is emitted directly from the handler,
// before the reply naming the job goes out. With no delay and no action, the unit stops now and
// its signal is queued. Otherwise a thread finishes the job later.
std::string FakeSystemdManager::queueStop(const std::string& unit)
{
    std::unique_lock lock(mutex_);
    const std::uint32_t id = nextJob_++;
    const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
    PendingSignal finished{id, job, unit, stopResult_};
    if (jobRemovedBeforeReply_) {
        running_.erase(unit);
        // The lock is released before the signal is emitted on the bus.
        lock.unlock();
        object_->emitSignal("JobRemoved").onInterface(MANAGER).withArguments(id, sdbus::ObjectPath(job), unit, finished.result);
        return job;
    }
    if (stopDelay_.count() == 0 && !stopAction_) {
        running_.erase(unit);
        pendingSignals_.push_back(finished);
        return job;
    }
    // The delay and action are captured now, so later changes apply only to later stops. The unit
    // stays in running_ until the thread finishes. The thread is added while mutex_ is still held,
    // so the destructor's swap sees it.
    jobThreads_.emplace_back([this, finished, delay = stopDelay_, action = stopAction_] {
        std::this_thread::sleep_for(delay);
        if (action)
            action(finished.unit);
        {
            std::lock_guard finishedLock(mutex_);
            running_.erase(finished.unit);
            pendingSignals_.push_back(finished);
        }
        // The loop may be blocked in poll; without this wake the queued signal could wait until
        // unrelated bus traffic arrives.
        wake();
    });
    return job;
}

void FakeSystemdManager::serve()
{
    for (;;) {
        try {
            // All pending requests are handled, and their replies sent, before queued signals are
            // emitted. This order is what puts a JobRemoved after its reply.
            while (connection_->processPendingRequest()) {
            }
        } catch (const sdbus::Error&) {
            return; // the bus went away
        }
        emitQueuedSignals();
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        const auto data = connection_->getEventLoopPollData();
        int timeout = -1;
        if (const auto pending = data.getRelativeTimeout())
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*pending).count());
        pollfd descriptors[2] = {{data.fd, data.events, 0}, {wakeEvent_.get(), POLLIN, 0}};
        ::poll(descriptors, 2, timeout);
        if (descriptors[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the eventfd counter so the next poll blocks again.
            [[maybe_unused]] const auto ignored = ::read(wakeEvent_.get(), &count, sizeof count);
        }
    }
}

void FakeSystemdManager::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeEvent_.get(), &one, sizeof one);
}

void FakeSystemdManager::emitQueuedSignals()
{
    std::vector<PendingSignal> due;
    {
        std::lock_guard lock(mutex_);
        // The queue is taken under the lock and emitted without it. Signals queued meanwhile are
        // sent on the next turn of the loop.
        due.swap(pendingSignals_);
    }
    for (const auto& signal : due)
        object_->emitSignal("JobRemoved")
            .onInterface(MANAGER)
            .withArguments(signal.id, sdbus::ObjectPath(signal.job), signal.unit, signal.result);
}

void FakeSystemdManager::record(const std::string& method, const std::string& unit)
{
    std::lock_guard lock(mutex_);
    calls_.push_back({method, unit});
}

// An entry whose unit is empty matches every call of the method. Throwing sdbus::Error from a
// handler makes sdbus-c++ send that error name as the reply.
void FakeSystemdManager::failIfScripted(const std::string& method, const std::string& unit)
{
    std::lock_guard lock(mutex_);
    const auto forMethod = failures_.find(method);
    if (forMethod == failures_.end())
        return;
    for (const auto& [failingUnit, error] : forMethod->second)
        if (failingUnit.empty() || failingUnit == unit)
            throw sdbus::Error(error, "scripted failure of " + method + " " + unit);
}

// A second script for the same method and unit replaces the error name.
void FakeSystemdManager::fail(const std::string& method, const std::string& unit, const std::string& errorName)
{
    std::lock_guard lock(mutex_);
    failures_[method][unit] = errorName;
}

// Applies only to stops queued after this call.
void FakeSystemdManager::setStopDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    stopDelay_ = delay;
}

void FakeSystemdManager::setStopResult(const std::string& result)
{
    std::lock_guard lock(mutex_);
    stopResult_ = result;
}

void FakeSystemdManager::setStopAction(StopAction action)
{
    std::lock_guard lock(mutex_);
    stopAction_ = std::move(action);
}

void FakeSystemdManager::sendJobRemovedBeforeReply(bool before)
{
    std::lock_guard lock(mutex_);
    jobRemovedBeforeReply_ = before;
}

void FakeSystemdManager::markRunning(const std::string& unit)
{
    std::lock_guard lock(mutex_);
    running_.insert(unit);
}

std::vector<FakeSystemdManager::Call> FakeSystemdManager::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// The unit is appended after a space, or left out when empty: "Reload", "StartUnit
// chronodex-server.service".
std::vector<std::string> FakeSystemdManager::callTexts() const
{
    std::vector<std::string> texts;
    for (const auto& call : calls())
        texts.push_back(call.unit.empty() ? call.method : call.method + " " + call.unit);
    return texts;
}

std::set<std::string> FakeSystemdManager::enabledUnits() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

std::set<std::string> FakeSystemdManager::runningUnits() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

int FakeSystemdManager::reloads() const
{
    std::lock_guard lock(mutex_);
    return reloads_;
}

// Clears only the record of calls; enabled and running units and the reload count stay.
void FakeSystemdManager::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

} // namespace chxtest
