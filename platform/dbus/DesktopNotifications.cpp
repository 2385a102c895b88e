#include "platform/dbus/DesktopNotifications.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"
#include "platform/dbus/ShownNoticeIds.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::dbus {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
constexpr std::uint8_t NORMAL_URGENCY = 1;
constexpr std::uint8_t CRITICAL_URGENCY = 2;
constexpr std::int32_t SERVER_DEFAULT_EXPIRY = -1;
constexpr std::int32_t NEVER_EXPIRES = 0;
// NotificationClosed's reason when the user dismissed the notice.
constexpr std::uint32_t CLOSED_BY_THE_USER = 2;
// A service that answers after the time-out still shows the notice: its id is waited for as long.
constexpr auto LATE_ANSWER_LIMIT = std::chrono::hours(24);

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

std::string busIdOf(sdbus::IConnection& connection)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    bus->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    return id;
}

ShownNoticeIdFile idFileOf(const SessionNotificationOptions& options, const std::string& busId)
{
    return ShownNoticeIdFile(options.idFile ? options.idFile(busId) : ShownNoticeIdFile::forBus(busId));
}

// Wakes the notices' thread from its poll.
class WakeUp {
public:
    WakeUp() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (!fd_.valid())
            throw SystemError("cannot create an eventfd for the notices' thread", {}, errno);
    }
    void signal()
    {
        const std::uint64_t one = 1;
        // Fails only when the counter is full, which wakes the thread as well.
        [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
    }
    void drain()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd_.get(), &count, sizeof count);
    }
    int fd() const { return fd_.get(); }

private:
    FileDescriptor fd_;
};

class SessionNotifications : public DesktopNotifications {
public:
    explicit SessionNotifications(SessionNotificationOptions options)
        : options_(std::move(options)), thread_([this] { run(); })
    {
    }

    ~SessionNotifications() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.signal();
        thread_.join();
    }

    void show(DesktopNotice notice, Outcome outcome) override
    {
        queue({std::move(notice), std::move(outcome), {}});
    }

    void withdraw(const std::string& key, std::function<void()> withdrawn) override
    {
        DesktopNotice notice;
        notice.key = key;
        queue({std::move(notice), {}, std::move(withdrawn)});
    }

    void followDismissals(std::function<void(const std::string& key)> dismissed) override
    {
        std::lock_guard lock(mutex_);
        dismissed_ = std::move(dismissed);
    }

private:
    struct Command {
        DesktopNotice notice;
        Outcome outcome;
        std::function<void()> withdrawn; // set: a withdrawal of notice.key
    };
    struct Request {
        DesktopNotice notice;
        Outcome outcome;
        Clock::time_point deadline;
        bool toldMissing = false;
    };
    // What happens to one key's notice: at most one Notify waits for its answer, and the newest
    // request after it waits for that answer, as the id it needs comes with it.
    struct KeyState {
        std::optional<Request> sent;
        std::optional<Request> next;
        std::function<void()> withdrawAfter; // a withdrawal that waits for the answer
    };

    void queue(Command command)
    {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(command));
        }
        wake_.signal();
    }

    void run()
    {
        for (;;) {
            std::deque<Command> commands;
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    break;
                commands.swap(commands_);
            }
            for (Command& command : commands)
                handle(std::move(command));
            processBus();
            sendAnswered();
            if (broken_)
                disconnect(true);
            tellOverdue();
            waitForWork();
        }
        // Pending answers are not heard any more: their handlers must not outlive this object.
        disconnect(false);
    }

    void handle(Command command)
    {
        const std::string key = command.notice.key;
        KeyState& state = keys_[key];
        if (command.withdrawn) {
            if (state.sent) {
                state.next.reset();
                state.withdrawAfter = std::move(command.withdrawn);
                return;
            }
            closeShown(key);
            command.withdrawn();
            return;
        }
        Request request{std::move(command.notice), std::move(command.outcome), Clock::now() + options_.callTimeout};
        if (state.sent) {
            state.withdrawAfter = nullptr;
            state.next = std::move(request);
            return;
        }
        send(key, std::move(request));
    }

    void send(const std::string& key, Request request)
    {
        if (!connect() || !knowCapabilities()) {
            if (!request.toldMissing && request.outcome)
                request.outcome(false);
            return;
        }
        const auto known = ids_.find(key);
        const std::uint32_t replaces = known == ids_.end() ? 0 : known->second;
        // An id is asked of the instance that gave it: another one would replace a notice of its own.
        const std::string destination = replaces != 0 ? owner_ : SERVICE;
        const DesktopNotice& notice = request.notice;
        try {
            sdbus::IProxy& proxy = proxyFor(destination);
            auto call = proxy.createMethodCall(INTERFACE, "Notify");
            std::map<std::string, sdbus::Variant> hints;
            hints.emplace("urgency", sdbus::Variant(notice.critical ? CRITICAL_URGENCY : NORMAL_URGENCY));
            call << options_.appName << replaces << std::string() << notice.summary
                 << (bodyMarkup_ ? escapedForMarkup(notice.body) : notice.body) << std::vector<std::string>() << hints
                 << (notice.critical ? NEVER_EXPIRES : SERVER_DEFAULT_EXPIRY);
            proxy.callMethod(
                call,
                [this, key, toUnique = replaces != 0](sdbus::MethodReply& reply, const sdbus::Error* error) {
                    answered(key, toUnique, reply, error);
                },
                LATE_ANSWER_LIMIT);
            keys_[key].sent = std::move(request);
        } catch (const sdbus::Error&) {
            broken_ = true;
            if (!request.toldMissing && request.outcome)
                request.outcome(false);
        }
    }

    void answered(const std::string& key, bool toUnique, sdbus::MethodReply& reply, const sdbus::Error* error)
    {
        KeyState& state = keys_[key];
        if (!state.sent)
            return;
        Request request = std::move(*state.sent);
        state.sent.reset();
        const bool overtaken = state.next || state.withdrawAfter;
        std::uint32_t id = 0;
        if (!error && readId(reply, id)) {
            adoptServer(reply.getSender());
            ids_[key] = id;
            saveIds();
            if (!overtaken && request.outcome)
                request.outcome(true);
        } else if (toUnique) {
            // The instance that gave the id is gone (or refuses it): the notice is shown anew.
            forgetServer();
            if (!overtaken) {
                answered_.emplace_back(key, std::move(request));
                return;
            }
        } else if (!overtaken && !request.toldMissing && request.outcome) {
            request.outcome(false);
        }
        continueWith(key);
    }

    // What waited for the answer of the key's last notice.
    void continueWith(const std::string& key)
    {
        KeyState& state = keys_[key];
        if (state.withdrawAfter) {
            auto withdrawn = std::move(state.withdrawAfter);
            state.withdrawAfter = nullptr;
            closeShown(key);
            withdrawn();
        } else if (state.next) {
            answered_.emplace_back(key, std::move(*state.next));
            state.next.reset();
        }
    }

    // Sends what waited for an answer, outside the bus's handlers.
    void sendAnswered()
    {
        while (!answered_.empty()) {
            auto [key, request] = std::move(answered_.front());
            answered_.pop_front();
            KeyState& state = keys_[key];
            if (!state.sent)
                send(key, std::move(request));
            else if (!state.next) // else a newer one waits already
                state.next = std::move(request);
        }
    }

    static bool readId(sdbus::MethodReply& reply, std::uint32_t& id)
    {
        try {
            reply >> id;
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    void closeShown(const std::string& key)
    {
        if (!connect())
            return;
        const auto known = ids_.find(key);
        if (known == ids_.end())
            return;
        const std::uint32_t id = known->second;
        ids_.erase(known);
        saveIds();
        try {
            sdbus::IProxy& proxy = proxyFor(owner_);
            auto call = proxy.createMethodCall(INTERFACE, "CloseNotification");
            call << id;
            // A notice the user closed meanwhile answers with an error; nothing waits for it.
            proxy.callMethod(call, [](sdbus::MethodReply&, const sdbus::Error*) {}, options_.callTimeout);
        } catch (const sdbus::Error&) {
            broken_ = true;
        }
    }

    // Tells the notices that found no service in time; the newest of a key only.
    void tellOverdue()
    {
        const auto now = Clock::now();
        for (auto& [key, state] : keys_) {
            Request* waiting = state.next ? &*state.next : state.sent ? &*state.sent : nullptr;
            if (!waiting || waiting->toldMissing || waiting->deadline > now || state.withdrawAfter)
                continue;
            waiting->toldMissing = true;
            if (waiting->outcome)
                waiting->outcome(false);
        }
    }

    std::optional<Clock::time_point> nextDeadline() const
    {
        std::optional<Clock::time_point> first;
        for (const auto& [key, state] : keys_) {
            const Request* waiting = state.next ? &*state.next : state.sent ? &*state.sent : nullptr;
            if (waiting && !waiting->toldMissing && (!first || waiting->deadline < *first))
                first = waiting->deadline;
        }
        return first;
    }

    void waitForWork()
    {
        std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}};
        int timeout = -1;
        if (connection_) {
            const auto poll = connection_->getEventLoopPollData();
            fds.push_back({poll.fd, static_cast<short>(poll.events), 0});
            timeout = poll.getPollTimeout();
        }
        if (const auto deadline = nextDeadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            const int untilDeadline = static_cast<int>(std::clamp<long long>(left, 0, 60000));
            timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // never spin
        wake_.drain();
    }

    void processBus()
    {
        if (!connection_)
            return;
        try {
            while (connection_->processPendingRequest()) {
            }
        } catch (const sdbus::Error&) {
            // The bus went away: what waited for an answer hears none.
            disconnect(true);
        }
    }

    bool connect()
    {
        if (connection_)
            return true;
        try {
            connection_ = sdbus::createSessionBusConnection();
            const std::string busId = busIdOf(*connection_);
            idFile_.emplace(idFileOf(options_, busId));
            const ShownNoticeIds kept = idFile_->read();
            owner_ = kept.server;
            ids_ = kept.ids;
            followService();
            return true;
        } catch (const sdbus::Error&) {
            disconnect(true);
            return false;
        }
    }

    // A notice the user closed, or the service ending, ends the ids that named them.
    void followService()
    {
        closedMatch_ = connection_->addMatch(
            std::string("type='signal',interface='") + INTERFACE + "',member='NotificationClosed'",
            [this](sdbus::Message& signal) {
                std::uint32_t id = 0;
                std::uint32_t reason = 0;
                signal >> id >> reason;
                if (signal.getSender() != owner_)
                    return;
                std::vector<std::string> closed;
                for (const auto& [key, shown] : ids_)
                    if (shown == id)
                        closed.push_back(key);
                if (closed.empty())
                    return;
                std::erase_if(ids_, [id](const auto& entry) { return entry.second == id; });
                saveIds();
                if (reason == CLOSED_BY_THE_USER)
                    tellDismissed(closed);
            });
        ownerMatch_ = connection_->addMatch(
            std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                        "member='NameOwnerChanged',arg0='")
                + SERVICE + "'",
            [this](sdbus::Message& signal) {
                std::string name, oldOwner, newOwner;
                signal >> name >> oldOwner >> newOwner;
                if (!owner_.empty() && oldOwner == owner_)
                    forgetServer();
                markupKnown_ = false;
            });
    }

    void tellDismissed(const std::vector<std::string>& keys)
    {
        std::function<void(const std::string&)> dismissed;
        {
            std::lock_guard lock(mutex_);
            dismissed = dismissed_;
        }
        if (dismissed)
            for (const std::string& key : keys)
                dismissed(key);
    }

    bool knowCapabilities()
    {
        if (markupKnown_)
            return true;
        try {
            std::vector<std::string> capabilities;
            proxyFor(SERVICE)
                .callMethod("GetCapabilities")
                .onInterface(INTERFACE)
                .withTimeout(options_.callTimeout)
                .storeResultsTo(capabilities);
            // A service that reads markup would take a "<" in a path for a tag.
            bodyMarkup_ = std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
            markupKnown_ = true;
            return true;
        } catch (const sdbus::Error&) {
            // The next notice asks again: a service may have started meanwhile, or another one.
            return false;
        }
    }

    sdbus::IProxy& proxyFor(const std::string& destination)
    {
        // Kept while the connection lasts: a proxy that goes cancels the answers it waits for.
        auto& proxy = proxies_[destination];
        if (!proxy)
            proxy = sdbus::createProxy(*connection_, destination, PATH);
        return *proxy;
    }

    void adoptServer(const std::string& server)
    {
        if (server == owner_)
            return;
        ids_.clear();
        owner_ = server;
    }

    void forgetServer()
    {
        if (owner_.empty() && ids_.empty())
            return;
        owner_.clear();
        ids_.clear();
        saveIds();
    }

    void saveIds()
    {
        if (!idFile_)
            return;
        try {
            idFile_->write({owner_, ids_});
        } catch (const SystemError& error) {
            const std::string message = std::string("The ids of the notices on screen cannot be kept: ") + error.what();
            if (options_.logError)
                options_.logError(message);
            else
                std::cerr << message << '\n';
        }
    }

    // `tell`: what waited for an answer is told missing (not when this object goes).
    void disconnect(bool tell)
    {
        for (auto& [key, state] : keys_) {
            for (std::optional<Request>* request : {&state.sent, &state.next}) {
                if (tell && *request && !(*request)->toldMissing && (*request)->outcome)
                    (*request)->outcome(false);
                request->reset();
            }
            if (tell && state.withdrawAfter)
                state.withdrawAfter();
            state.withdrawAfter = nullptr;
        }
        for (auto& [key, request] : answered_)
            if (tell && !request.toldMissing && request.outcome)
                request.outcome(false);
        answered_.clear();
        closedMatch_.reset();
        ownerMatch_.reset();
        proxies_.clear();
        connection_.reset();
        markupKnown_ = false;
        broken_ = false;
    }

    const SessionNotificationOptions options_;
    // The notices' thread only.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_; // by destination
    sdbus::Slot closedMatch_;
    sdbus::Slot ownerMatch_;
    bool broken_ = false; // a call found the connection unusable: it is made anew
    bool markupKnown_ = false;
    bool bodyMarkup_ = false;
    std::optional<ShownNoticeIdFile> idFile_;
    std::string owner_;                          // the unique name of the service that gave ids_
    std::map<std::string, std::uint32_t> ids_;   // key -> the id of the notice shown last
    std::map<std::string, KeyState> keys_;
    std::deque<std::pair<std::string, Request>> answered_; // to be sent after the bus's handlers

    WakeUp wake_;
    std::mutex mutex_;
    std::deque<Command> commands_;
    std::function<void(const std::string& key)> dismissed_;
    bool stopping_ = false;
    std::thread thread_; // last: it uses everything above
};

} // namespace

std::unique_ptr<DesktopNotifications> makeSessionNotifications(SessionNotificationOptions options)
{
    return std::make_unique<SessionNotifications>(std::move(options));
}

std::size_t closeKeptNotices(const SessionNotificationOptions& options)
{
    auto connection = sdbus::createSessionBusConnection();
    const ShownNoticeIdFile file = idFileOf(options, busIdOf(*connection));
    const ShownNoticeIds kept = file.read();
    std::size_t closed = 0;
    // Ids name notices of the instance that gave them only: a service started since shows none.
    auto service = sdbus::createProxy(*connection, kept.server.empty() ? SERVICE : kept.server, PATH);
    for (const auto& [key, id] : kept.ids) {
        try {
            auto call = service->createMethodCall(INTERFACE, "CloseNotification");
            call << id;
            service->callMethod(call, options.callTimeout);
            ++closed;
        } catch (const sdbus::Error&) {
            // Closed by the user meanwhile, or its service ended: it is not on screen.
        }
    }
    file.write({});
    return closed;
}

} // namespace platform::dbus
