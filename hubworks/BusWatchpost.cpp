#include "hubworks/BusWatchpost.h"

#include "hubworks/WireRecords.h"
#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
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

BusWatchpost::BusWatchpost() : thread_([this] { run(); }) {}

BusWatchpost::~BusWatchpost()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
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

void BusWatchpost::start()
{
    post("start", [](Session& session) {
        check(session.call([](EventAdapter& adapter) { adapter.startAdapter(); }), "start");
    });
}

void BusWatchpost::watchJob(const TrackingJob& job)
{
    const wire::Job record = wire::toWire(job);
    post("watch a job", [record](Session& session) {
        check(session.call([&](EventAdapter& adapter) { adapter.watchJob(record); }), "watch a job");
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
