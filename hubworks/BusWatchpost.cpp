/*
 * Drives the Watchpost process over the session bus from one worker thread. Every request, whether
 * from callers (start, watchJob, pauseJob, ...), from the bus-name watch or from the lock-file
 * watch, is posted to a queue that run() works through in order with its own Session, so bus calls
 * never happen on the caller's thread. When Watchpost's name appears, jobs are caught up and watch
 * stops are fetched. When it disappears, it is started again, at most maxRestarts times per
 * period, then after pauses that double up to longestPause, or once another session of the user
 * lets go of its lock. mutex_ guards the queue and the following/pause state; catchUpMutex_ guards
 * the callbacks handed in by setCatchUp.
 */
#include "hubworks/BusWatchpost.h"

#include "hubworks/WireRecords.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/base/LockFileWatch.h"
#include "platform/dbus/ComObject.h"
#include "platform/dbus/NameOwner.h"
#include "platform/dbus/NameOwnerWatch.h"
#include "platform/dbus/SessionInstance.h"
#include "proxies/IComEventAdapterProxy.h"
#include "proxies/WatchStopsProxy.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <algorithm>
#include <utility>

namespace hubworks {

namespace {

const wchar_t* const busWatchpostSource = L"BusWatchpost";
using EventAdapter = com::quarnel::Chronodex::IComEventAdapter_proxy;
using WatchStopsOf = com::quarnel::Chronodex::WatchStops_proxy;
// The shortest gap between two posted watch-stop questions in refreshWatchStops.
constexpr std::chrono::seconds WATCH_STOPS_INTERVAL{1};

} // namespace

// The connection and the Watchpost object, made on the thread that uses them.
struct BusWatchpost::Session {
    using ComObjectRef = platform::dbus::ComObject&;

    // The connection outlives the object: a Watchpost that stops answering only drops the object,
    // and the next call makes a new one over the same connection.
    std::unique_ptr<platform::dbus::ComConnection> connection;
    std::unique_ptr<platform::dbus::ComObject> watchpost;

    platform::HRESULT connect()
    {
        // A live object answering ping is reused; otherwise it is remade, and the default target
        // may start Watchpost.
        if (watchpost && watchpost->ping())
            return platform::S_OK;
        watchpost.reset();
        if (!connection) {
            const platform::HRESULT opened = platform::dbus::ComConnection::open(connection);
            if (platform::failed(opened))
                return opened;
        }
        const platform::dbus::ComClassTarget target{std::string(COM_CLASS_ComEventAdapter.busName),
                                                    CLSID_ComEventAdapter, IID_IComEventAdapter};
        return platform::dbus::createComInstance(*connection, target, watchpost);
    }

    // Reaches a Watchpost that runs, never starting one: S_FALSE when none runs. The object is
    // asked of a running server only, so a Watchpost that ends between a look at its name and the
    // request is not started again behind the restart bound.
    platform::HRESULT callRunning(const std::function<void(ComObjectRef)>& invocation)
    {
        if (!watchpost || !watchpost->ping()) {
            watchpost.reset();
            if (!connection) {
                const platform::HRESULT opened = platform::dbus::ComConnection::open(connection);
                if (platform::failed(opened))
                    return opened;
            }
            const platform::dbus::ComClassTarget running{std::string(COM_CLASS_ComEventAdapter.busName),
                                                         CLSID_ComEventAdapter, IID_IComEventAdapter, false};
            // The extra false in the target keeps the bus from starting the server; an unavailable
            // server is therefore reported as S_FALSE, not as a failure.
            const platform::HRESULT made = platform::dbus::createComInstance(*connection, running, watchpost);
            if (made == platform::RPC_S_SERVER_UNAVAILABLE)
                return platform::S_FALSE;
            if (platform::failed(made))
                return made;
        }
        return watchpost->call([&] { invocation(*watchpost); });
    }

    platform::HRESULT call(const std::function<void(EventAdapter&)>& invocation)
    {
        const platform::HRESULT connected = connect();
        if (platform::failed(connected))
            return connected;
        return watchpost->call([&] { invocation(watchpost->proxy<EventAdapter>()); });
    }
};

// Default Options; their values decide the restart bound and pauses used below.
BusWatchpost::BusWatchpost() : BusWatchpost(Options{}) {}

BusWatchpost::BusWatchpost(Options options)
    : options_(options), pause_(options.firstPause), thread_([this] { run(); })
{
    // Following starts after the worker thread exists, so name changes reported at once already
    // have a queue to land in.
    followWatchpostName();
}

BusWatchpost::~BusWatchpost()
{
    // The name watch goes first so no name change posts new requests while the queue is being
    // emptied.
    stopFollowing();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Requests still queued are dropped; one already running finishes, and the loop returns on
        // its next pass because stopping_ is checked right after the wait.
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void BusWatchpost::stopFollowing()
{
    nameWatch_.reset();
    std::lock_guard lock(mutex_);
    following_ = false;
    pauseEnds_.reset();
}

void BusWatchpost::post(std::string what, Request request)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(what), std::move(request));
    }
    wake_.notify_all();
}

// Requests run with mutex_ released, so a request may itself post (waitForAnotherSession does) and
// callers are never blocked by a slow bus call. A thrown exception is logged with the request's
// description and the loop goes on.
void BusWatchpost::run()
{
    Session session;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [this] { return stopping_ || !queue_.empty() || pauseIsDue(); };
        // With a pause pending, the wait also ends when the pause is over, even if nothing is
        // posted.
        if (pauseEnds_)
            wake_.wait_until(lock, *pauseEnds_, ready);
        else
            wake_.wait(lock, ready);
        if (stopping_)
            return;
        if (pauseIsDue()) {
            pauseEnds_.reset();
            // The restart goes to the back, after whatever was already queued.
            queue_.emplace_back("start again", [this](Session& current) { startAfterPause(current); });
        }
        if (queue_.empty())
            continue;
        auto [what, request] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            request(session);
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(busWatchpostSource, L"Could not tell Watchpost to %S: %S", what.c_str(), error.what());
        }
        lock.lock();
    }
}

// A call that fails because the session's bus has ended (a log-out) lost nothing: that is no
// error, and nothing is tried any more.
void BusWatchpost::check(platform::HRESULT result, const std::string& what)
{
    // A failure is logged only while the session's bus still exists.
    if (platform::succeeded(result) || sessionHasEnded())
        return;
    Logger::getInstance()->errorf(busWatchpostSource, L"Could not tell Watchpost to %S. HRESULT=%x", what.c_str(),
                                  static_cast<unsigned>(result));
}

// Once the bus is gone the answer stays true without asking again; following_ and any pending
// pause are cleared so startAgain and postponeStart stop trying.
bool BusWatchpost::sessionHasEnded()
{
    if (sessionEnded_)
        return true;
    if (platform::dbus::isSessionBusThere())
        return false;
    sessionEnded_ = true;
    {
        std::lock_guard lock(mutex_);
        following_ = false;
        pauseEnds_.reset();
    }
    Logger::getInstance()->infof(busWatchpostSource, L"%s", L"The session's bus has ended; Watchpost is not started again");
    return true;
}

bool BusWatchpost::isFollowing()
{
    std::lock_guard lock(mutex_);
    return following_;
}

void BusWatchpost::followWatchpostName()
{
    try {
        nameWatch_ = std::make_unique<platform::dbus::NameOwnerWatch>(
            std::string(COM_CLASS_ComEventAdapter.busName), [this](bool owned) { watchpostNameChanged(owned); });
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(busWatchpostSource, L"Cannot follow Watchpost on the bus; it is not started again when it ends: %S",
                                      error.what());
    }
}

bool BusWatchpost::pauseIsDue() const
{
    return pauseEnds_ && std::chrono::steady_clock::now() >= *pauseEnds_;
}

// Called from the name watch's callback; it only posts, so the work happens on the worker thread
// in the order posted.
void BusWatchpost::watchpostNameChanged(bool owned)
{
    if (owned) {
        post("tell that Watchpost runs", [this](Session&) { tellRunningAgain(); });
        // Watchpost takes its name once it watches every job: what changed before is recorded now.
        post("bring every job up to date", [this](Session&) { catchUpAllJobs(); });
        post("ask for the watch stops", [this](Session& session) { askWatchStops(session); });
        return;
    }
    // What an ended Watchpost could not see, a new one tells again.
    post("forget the watch stops", [this](Session&) { handOnWatchStops({}); });
    post("start again", [this](Session& session) { startAgain(session); });
}

void BusWatchpost::startAgain(Session& session)
{
    // Watchpost leaves the bus when the bus itself ends: the session ended, not Watchpost.
    if (!isFollowing() || sessionHasEnded())
        return;
    if (!mayStartAgain()) {
        postponeStart(StartPostponed::EndedTooOften);
        return;
    }
    Logger::getInstance()->infof(busWatchpostSource, L"%s", L"Watchpost has left the bus; starting it again");
    startOrPostpone(session);
}

// Refuses for a whole period after a pause began; after that, pause_ falls back to firstPause.
// Restart times older than the period are dropped before counting. Example with maxRestarts 3 and
// period 60 s: ends at 0, 10 and 20 s are allowed, one at 30 s is refused, and one at 75 s is
// allowed again because 0 and 10 have aged out.
bool BusWatchpost::mayStartAgain()
{
    const auto now = std::chrono::steady_clock::now();
    if (pausing_ && now - pausedStart_ < options_.period)
        return false;
    if (pausing_) {
        pausing_ = false; // it ran for a whole period after its last pause
        pause_ = options_.firstPause;
    }
    while (!restarts_.empty() && now - restarts_.front() > options_.period)
        restarts_.pop_front();
    if (static_cast<int>(restarts_.size()) >= options_.maxRestarts)
        return false;
    restarts_.push_back(now);
    return true;
}

// pausing_ and pausedStart_ are set even when no pause is scheduled, so the restart bound still
// holds. Example with firstPause 5 s and longestPause 60 s: pauses of 5, 10, 20, 40, 60, 60 s.
void BusWatchpost::postponeStart(StartPostponed why)
{
    const auto now = std::chrono::steady_clock::now();
    pausing_ = true;
    pausedStart_ = now;
    {
        std::lock_guard lock(mutex_);
        // A second postponement while one is pending, or after following stopped, schedules
        // nothing and tells nothing.
        if (!following_ || pauseEnds_)
            return;
        pauseEnds_ = now + pause_;
    }
    tellStartPostponed(why, pause_);
    pause_ = std::min(pause_ * 2, options_.longestPause);
}

// The start after a pause bypasses mayStartAgain but is counted, and pausedStart_ is moved so the
// next end within a period is refused again.
void BusWatchpost::startAfterPause(Session& session)
{
    pausedStart_ = std::chrono::steady_clock::now();
    restarts_.push_back(pausedStart_);
    Logger::getInstance()->infof(busWatchpostSource, L"%s", L"Starting Watchpost again after a pause");
    startOrPostpone(session);
}

// A Watchpost that could not even be started never shows on the bus, so no end of it would
// bring the next try.
void BusWatchpost::startOrPostpone(Session& session)
{
    const platform::HRESULT result = session.call([](EventAdapter& adapter) { adapter.startAdapter(); });
    // A server that stops serving (a quit, a log-out) no longer starts Watchpost.
    if (platform::succeeded(result) || !isFollowing())
        return;
    if (heldByAnotherSession()) {
        waitForAnotherSession();
        return;
    }
    // Only a failure not caused by another session's lock reaches the pause.
    check(result, "start again");
    if (!sessionHasEnded())
        postponeStart(StartPostponed::NotStarted);
}

void BusWatchpost::tellStartPostponed(StartPostponed why, std::chrono::milliseconds pause)
{
    pauseTold_ = true;
    // Rounded up, so a 1500 ms pause is told as 2 s.
    const int seconds = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(pause).count());
    if (why == StartPostponed::NotStarted) {
        Logger::getInstance()->errorf(busWatchpostSource,
                                      L"Watchpost could not be started; it is tried again in %d s. Changes made "
                                      L"meanwhile are recorded then.",
                                      seconds);
        notStarted(L"Watchpost, which watches the folders, could not be started; it is tried again in "
                   + std::to_wstring(seconds) + L" s.");
        return;
    }
    Logger::getInstance()->errorf(busWatchpostSource,
                                  L"Watchpost ended %d times within %d s; it is started again in %d s. Changes "
                                  L"made meanwhile are recorded then.",
                                  options_.maxRestarts, static_cast<int>(options_.period.count()), seconds);
    notStarted(L"Watchpost, which watches the folders, ended " + std::to_wstring(options_.maxRestarts) + L" times within "
               + std::to_wstring(options_.period.count()) + L" s; it is started again in " + std::to_wstring(seconds)
               + L" s.");
}

void BusWatchpost::tellRunningAgain()
{
    // Logs once per told pause: the flag is cleared as it is read.
    if (!std::exchange(pauseTold_, false))
        return;
    Logger::getInstance()->infof(busWatchpostSource, L"%s", L"Watchpost runs again after a pause; every job is brought up to date");
}

bool BusWatchpost::heldByAnotherSession()
{
    // Without lock files to look at, no other session is ever assumed to hold Watchpost.
    if (options_.watchpostLockFiles.empty())
        return false;
    try {
        // The own bus id is asked once and kept.
        if (ownBusId_.empty())
            ownBusId_ = platform::dbus::sessionBusId();
        return platform::dbus::heldForAnotherBus(options_.watchpostLockFiles, ownBusId_);
    } catch (const std::exception& error) {
        Logger::getInstance()->debugf(busWatchpostSource, L"Watchpost's lock cannot be looked at: %S", error.what());
        // A lock that cannot be read counts as not held, so the caller falls back to its pause.
        return false;
    }
}

// No pause and no bound of tries: the other session's Watchpost lets go of its lock once it
// sees that this session's server holds the server's lock, and that is the moment to start.
void BusWatchpost::waitForAnotherSession()
{
    // One lock watch at a time; further failed starts while waiting add nothing.
    if (otherSessionWatch_)
        return;
    try {
        otherSessionWatch_ = std::make_unique<platform::LockFileWatch>(options_.watchpostLockFiles, [this] {
            post("start once another session's Watchpost has ended",
                 [this](Session& session) { otherSessionMayHaveLetGo(session); });
        });
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(busWatchpostSource, L"Cannot follow Watchpost's lock: %S", error.what());
        // Without a lock watch nothing would bring the next try, so the ordinary pause takes over.
        postponeStart(StartPostponed::NotStarted);
        return;
    }
    // Set so tellRunningAgain logs when Watchpost appears again.
    pauseTold_ = true;
    Logger::getInstance()->infof(busWatchpostSource, L"%s",
                                 L"Watchpost still runs in another session of this user; it is started here once it "
                                 L"has ended there");
    notStarted(L"Watchpost, which watches the tracked folders, still runs in another session of this user, whose "
               L"core server has ended. It starts in this session as soon as it has ended there.");
    // It may have let go between the look and the watch.
    post("start once another session's Watchpost has ended",
         [this](Session& session) { otherSessionMayHaveLetGo(session); });
}

void BusWatchpost::otherSessionMayHaveLetGo(Session& session)
{
    // A watch already dropped means an earlier posted check has handled this; the lock watch and
    // the direct post can both land here.
    if (!otherSessionWatch_)
        return;
    // Still held: keep the watch and wait for the next lock change.
    if (isFollowing() && !sessionHasEnded() && heldByAnotherSession())
        return;
    otherSessionWatch_.reset();
    if (!isFollowing() || sessionHasEnded())
        return;
    Logger::getInstance()->infof(busWatchpostSource, L"%s",
                                 L"Watchpost of another session has ended; starting it in this session");
    startOrPostpone(session);
}

void BusWatchpost::setCatchUp(CatchUp catchUp)
{
    // The callbacks below run under the same mutex, so a replacement waits for any callback in
    // progress.
    std::lock_guard lock(catchUpMutex_);
    catchUp_ = std::move(catchUp);
}

void BusWatchpost::catchUpJob(const std::string& folder)
{
    std::lock_guard lock(catchUpMutex_);
    if (catchUp_.job)
        catchUp_.job(folder);
}

void BusWatchpost::catchUpAllJobs()
{
    std::lock_guard lock(catchUpMutex_);
    if (catchUp_.allJobs)
        catchUp_.allJobs();
}

void BusWatchpost::notStarted(const std::wstring& problem)
{
    std::lock_guard lock(catchUpMutex_);
    if (catchUp_.notStarted)
        catchUp_.notStarted(problem);
}

// Unlike startOrPostpone, a plain failure here is only logged: no pause and no retry is scheduled.
void BusWatchpost::start()
{
    post("start", [this](Session& session) {
        const platform::HRESULT result = session.call([](EventAdapter& adapter) { adapter.startAdapter(); });
        if (platform::failed(result) && heldByAnotherSession()) {
            waitForAnotherSession();
            return;
        }
        check(result, "start");
        if (platform::succeeded(result))
            askWatchStops(session);
    });
}

// Coalesces questions: nothing is posted while one is still queued or within WATCH_STOPS_INTERVAL
// of the last one posted. Example: calls at 0 ms and 300 ms post once; a call at 1200 ms posts
// again if the first has run.
void BusWatchpost::refreshWatchStops()
{
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (stopsAsked_ || now - stopsAskedAt_ < WATCH_STOPS_INTERVAL)
            return;
        stopsAsked_ = true;
        stopsAskedAt_ = now;
    }
    post("ask for the watch stops", [this](Session& session) { askWatchStops(session); });
}

// A Watchpost that does not serve the question (an older one) cannot tell: no folder is stopped
// for it. One that does not run sees nothing, which its start tells.
void BusWatchpost::askWatchStops(Session& session)
{
    {
        std::lock_guard lock(mutex_);
        // Cleared before the call, so a refresh asked during a slow answer can queue the next one.
        stopsAsked_ = false;
    }
    std::vector<sdbus::Struct<std::string, std::string>> answer;
    const platform::HRESULT result = session.callRunning(
        [&](platform::dbus::ComObject& watchpost) { answer = watchpost.proxy<WatchStopsOf>().getWatchStops(); });
    // Any other failure leaves the stops last handed on in place.
    if (result != platform::S_OK && result != platform::S_FALSE && result != platform::E_NOINTERFACE) {
        Logger::getInstance()->debugf(busWatchpostSource, L"Watchpost's watch stops are unknown. HRESULT=%x",
                                      static_cast<unsigned>(result));
        return;
    }
    // After S_FALSE or E_NOINTERFACE, answer is still empty, so an empty list is handed on.
    std::vector<WatchStop> stops;
    for (const auto& stop : answer)
        stops.push_back({StringUtil::convertFromUTF8(std::get<0>(stop)), StringUtil::convertFromUTF8(std::get<1>(stop))});
    handOnWatchStops(std::move(stops));
}

void BusWatchpost::handOnWatchStops(std::vector<WatchStop> stops)
{
    std::lock_guard lock(catchUpMutex_);
    if (catchUp_.watchStops)
        catchUp_.watchStops(std::move(stops));
}

void BusWatchpost::watchJob(const TrackingJob& job)
{
    // The wire record and folder are made on the caller's thread and copied into the request, so
    // the job object need not outlive the call.
    const wire::Job record = wire::toWire(job);
    const std::string folder = StringUtil::convertToUTF8(job.getPath().getLocalPath());
    post("watch a job", [this, record, folder](Session& session) {
        const platform::HRESULT result = session.call([&](EventAdapter& adapter) { adapter.watchJob(record); });
        check(result, "watch a job");
        // The watch stands: what changed while the job was not watched is recorded now.
        if (platform::succeeded(result)) {
            catchUpJob(folder);
            askWatchStops(session);
        }
    });
}

void BusWatchpost::unwatchJob(const TrackingJob& job)
{
    const wire::Job record = wire::toWire(job);
    // Only the result is checked; no catch-up or watch-stop question follows.
    post("stop watching a job", [this, record](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.unWatchJob(record); }), "stop watching a job");
    });
}

void BusWatchpost::pauseJob(std::int32_t jobId)
{
    // The job id is copied into the request; its result is only logged on failure.
    post("pause a job", [this, jobId](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.pauseJobWatch(jobId); }), "pause a job");
    });
}

void BusWatchpost::resumeJob(std::int32_t jobId)
{
    post("resume a job", [this, jobId](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.resumeJobWatch(jobId); }), "resume a job");
    });
}

} // namespace hubworks
