#include "hubworks/BusWatchpost.h"

#include "hubworks/WireRecords.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "platform/dbus/NameOwnerWatch.h"
#include "proxies/IComEventAdapterProxy.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

namespace hubworks {

namespace {

const wchar_t* const source = L"BusWatchpost";
using EventAdapter = com::quarnel::Chronodex::IComEventAdapter_proxy;

} // namespace

// The connection and the Watchpost object, made on the thread that uses them.
struct BusWatchpost::Session {
    std::unique_ptr<platform::dbus::ComConnection> connection;
    std::unique_ptr<platform::dbus::ComObject> watchpost;

    platform::HRESULT connect()
    {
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

    platform::HRESULT call(const std::function<void(EventAdapter&)>& invocation)
    {
        const platform::HRESULT connected = connect();
        if (platform::failed(connected))
            return connected;
        return watchpost->call([&] { invocation(watchpost->proxy<EventAdapter>()); });
    }
};

BusWatchpost::BusWatchpost() : BusWatchpost(Options{}) {}

BusWatchpost::BusWatchpost(Options options) : options_(options), thread_([this] { run(); })
{
    followWatchpostName();
}

BusWatchpost::~BusWatchpost()
{
    stopFollowing();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void BusWatchpost::stopFollowing()
{
    nameWatch_.reset();
}

void BusWatchpost::post(std::string what, Request request)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(what), std::move(request));
    }
    wake_.notify_all();
}

void BusWatchpost::run()
{
    Session session;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        auto [what, request] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            request(session);
        } catch (const std::exception& error) {
            Logger::getInstance()->errorf(source, L"Could not tell Watchpost to %S: %S", what.c_str(), error.what());
        }
        lock.lock();
    }
}

namespace {

void check(platform::HRESULT result, const std::string& what)
{
    if (platform::failed(result))
        Logger::getInstance()->errorf(source, L"Could not tell Watchpost to %S. HRESULT=%x", what.c_str(),
                                      static_cast<unsigned>(result));
}

} // namespace

void BusWatchpost::followWatchpostName()
{
    try {
        nameWatch_ = std::make_unique<platform::dbus::NameOwnerWatch>(
            std::string(COM_CLASS_ComEventAdapter.busName), [this](bool owned) { watchpostNameChanged(owned); });
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(source, L"Cannot follow Watchpost on the bus; it is not started again when it ends: %S",
                                      error.what());
    }
}

void BusWatchpost::watchpostNameChanged(bool owned)
{
    if (owned) {
        // Watchpost takes its name once it watches every job: what changed before is recorded now.
        post("bring every job up to date", [this](Session&) { catchUpAllJobs(); });
        return;
    }
    post("start again", [this](Session& session) { startAgain(session); });
}

void BusWatchpost::startAgain(Session& session)
{
    if (!mayStartAgain()) {
        Logger::getInstance()->errorf(source, L"Watchpost ended %d times within %d s; it is not started again. Changes "
                                              L"are recorded again after startSystem or a restart of the server.",
                                      options_.maxRestarts, static_cast<int>(options_.period.count()));
        return;
    }
    Logger::getInstance()->infof(source, L"%s", L"Watchpost has left the bus; starting it again");
    check(session.call([](EventAdapter& adapter) { adapter.startAdapter(); }), "start again");
}

bool BusWatchpost::mayStartAgain()
{
    const auto now = std::chrono::steady_clock::now();
    while (!restarts_.empty() && now - restarts_.front() > options_.period)
        restarts_.pop_front();
    if (static_cast<int>(restarts_.size()) >= options_.maxRestarts)
        return false;
    restarts_.push_back(now);
    return true;
}

void BusWatchpost::setCatchUp(CatchUp catchUp)
{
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

void BusWatchpost::start()
{
    post("start", [](Session& session) {
        check(session.call([](EventAdapter& adapter) { adapter.startAdapter(); }), "start");
    });
}

void BusWatchpost::watchJob(const TrackingJob& job)
{
    const wire::Job record = wire::toWire(job);
    const std::string folder = StringUtil::convertToUTF8(job.getPath().getLocalPath());
    post("watch a job", [this, record, folder](Session& session) {
        const platform::HRESULT result = session.call([&](EventAdapter& adapter) { adapter.watchJob(record); });
        check(result, "watch a job");
        // The watch stands: what changed while the job was not watched is recorded now.
        if (platform::succeeded(result))
            catchUpJob(folder);
    });
}

void BusWatchpost::unwatchJob(const TrackingJob& job)
{
    const wire::Job record = wire::toWire(job);
    post("stop watching a job", [record](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.unWatchJob(record); }), "stop watching a job");
    });
}

void BusWatchpost::pauseJob(std::int32_t jobId)
{
    post("pause a job", [jobId](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.pauseJobWatch(jobId); }), "pause a job");
    });
}

void BusWatchpost::resumeJob(std::int32_t jobId)
{
    post("resume a job", [jobId](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.resumeJobWatch(jobId); }), "resume a job");
    });
}

} // namespace hubworks
