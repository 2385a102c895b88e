#include "platform/dbus/DesktopNotifications.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::dbus {

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
constexpr std::uint8_t NORMAL_URGENCY = 1;
constexpr std::uint8_t CRITICAL_URGENCY = 2;
constexpr std::int32_t SERVER_DEFAULT_EXPIRY = -1;
constexpr std::int32_t NEVER_EXPIRES = 0;

std::string escapedForMarkup(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        default: result += c;
        }
    }
    return result;
}

class SessionNotifications : public DesktopNotifications {
public:
    SessionNotifications(std::string appName, std::chrono::milliseconds callTimeout)
        : appName_(std::move(appName)), callTimeout_(callTimeout), thread_([this] { run(); })
    {
    }

    ~SessionNotifications() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void show(DesktopNotice notice, Outcome outcome) override
    {
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(std::move(notice), std::move(outcome));
        }
        wake_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            auto [notice, outcome] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            const bool shown = deliver(notice);
            if (outcome)
                outcome(shown);
            lock.lock();
        }
    }

    bool deliver(const DesktopNotice& notice)
    {
        try {
            sdbus::IProxy& service = proxy();
            if (!markupKnown_) {
                std::vector<std::string> capabilities;
                service.callMethod("GetCapabilities").onInterface(INTERFACE).withTimeout(callTimeout_).storeResultsTo(
                    capabilities);
                // A service that reads markup would take a "<" in a path for a tag.
                bodyMarkup_ = std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
                markupKnown_ = true;
            }
            const auto known = ids_.find(notice.key);
            const std::uint32_t replaces = known == ids_.end() ? 0 : known->second;
            std::map<std::string, sdbus::Variant> hints;
            hints.emplace("urgency", sdbus::Variant(notice.critical ? CRITICAL_URGENCY : NORMAL_URGENCY));
            std::uint32_t id = 0;
            service.callMethod("Notify")
                .onInterface(INTERFACE)
                .withTimeout(callTimeout_)
                .withArguments(appName_, replaces, std::string(), notice.summary,
                               bodyMarkup_ ? escapedForMarkup(notice.body) : notice.body, std::vector<std::string>(),
                               hints, notice.critical ? NEVER_EXPIRES : SERVER_DEFAULT_EXPIRY)
                .storeResultsTo(id);
            ids_[notice.key] = id;
            return true;
        } catch (const sdbus::Error&) {
            // The next notice asks again: a service may have started meanwhile, or another one.
            proxy_.reset();
            connection_.reset();
            markupKnown_ = false;
            ids_.clear();
            return false;
        }
    }

    sdbus::IProxy& proxy()
    {
        if (!connection_)
            connection_ = sdbus::createSessionBusConnection();
        if (!proxy_)
            proxy_ = sdbus::createProxy(*connection_, SERVICE, PATH);
        return *proxy_;
    }

    const std::string appName_;
    const std::chrono::milliseconds callTimeout_;
    // The notices' thread only.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    bool markupKnown_ = false;
    bool bodyMarkup_ = false;
    std::map<std::string, std::uint32_t> ids_; // key -> the service's id of the notice shown last

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<DesktopNotice, Outcome>> queue_;
    bool stopping_ = false;
    std::thread thread_; // last: it uses everything above
};

} // namespace

std::unique_ptr<DesktopNotifications> makeSessionNotifications(std::string appName, std::chrono::milliseconds callTimeout)
{
    return std::make_unique<SessionNotifications>(std::move(appName), callTimeout);
}

} // namespace platform::dbus
