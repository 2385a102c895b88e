/*
 * Serves the tray's D-Bus calls on the Qt main thread. Each call first reaches the onCall hook,
 * and is then passed to the TrayIconManager when there is one. Wire structs are turned into
 * FSEvent and ErrorData values through the IDL records. A match on NameOwnerChanged tells the
 * manager's recording notices when a notification service starts and when a caller's connection
 * ends. A system start runs on the TrayCallWorker and returns to the main thread, where it answers
 * the pending reply and may start an OtherSessionWait; the wait's released signal starts the
 * system again, this time with no caller to answer.
 */
#include "signalbox/CComTray.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/SessionInstance.h"
#include "proxies/IdlWire.h"
#include "signalbox/TrayCallWorker.h"
#include "signalbox/TrayIconManager.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/InstanceLockFiles.h"
#include "zbcommon/Logger.h"
#include "zbcommon/SystemAdminDelegate.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace {
constexpr const char* NOTIFICATION_SERVICE = "org.freedesktop.Notifications";
}

CComTray::CComTray(sdbus::IConnection& connection, TrayIconManager* manager, TrayCallWorker& worker,
                   std::function<void(int)> endLoop, std::function<void()> onCall,
                   OtherSessionWait::Options otherSession)
    : AdaptorInterfaces(connection, std::string(COM_CLASS_ComTray.objectPath))
    , manager_(manager)
    , worker_(worker)
    , endLoop_(std::move(endLoop))
    , onCall_(std::move(onCall))
    , otherSession_(std::move(otherSession))
{
    // The other session let the system go: this session's start, as its log-in asked for it.
    connect(&otherSession_, &OtherSessionWait::released, this, [this] { startSystem({}); });
    // registerAdaptor comes last, so the object is published only once the manager, the worker and
    // the hooks are in place.
    followBusNames(connection);
    registerAdaptor();
}

void CComTray::followBusNames(sdbus::IConnection& connection)
{
    // The returned slot keeps the match alive for as long as nameOwnerMatch_ exists.
    nameOwnerMatch_ = connection.addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
        [this](sdbus::Message& signal) {
            std::string name, oldOwner, newOwner;
            // The signal carries the name, then the old owner, then the new one. An empty new
            // owner means the name was lost. For example ":1.42" with new owner "" is a unique
            // connection that ended, so any stops it told stop holding.
            signal >> name >> oldOwner >> newOwner;
            if (!manager_)
                return;
            if (name == NOTIFICATION_SERVICE && !newOwner.empty())
                manager_->recordingNotices().notificationServiceStarted();
            else if (newOwner.empty() && name.starts_with(':'))
                manager_->recordingNotices().tellerEnded(name);
        });
}

// The unique name of the connection whose call is served now.
std::string CComTray::callerName()
{
    // Outside a call there is no current message, and the name is empty.
    const sdbus::Message* call = getObject().getCurrentlyProcessedMessage();
    return call ? call->getSender() : std::string();
}

CComTray::~CComTray()
{
    unregisterAdaptor();
}

void CComTray::called()
{
    if (onCall_)
        onCall_();
}

void CComTray::withManager(const std::function<void(TrayIconManager&)>& action)
{
    // This runs even without a manager, so onCall hears every call whether or not there is an
    // icon.
    called();
    if (manager_)
        action(*manager_);
}

void CComTray::showIcon()
{
    withManager([](TrayIconManager& manager) { manager.showIcon(); });
}

void CComTray::removeIcon()
{
    withManager([](TrayIconManager& manager) { manager.removeIcon(); });
}

void CComTray::startAnimation()
{
    withManager([](TrayIconManager& manager) { manager.startAnimation(); });
}

void CComTray::stopAnimation()
{
    withManager([](TrayIconManager& manager) { manager.stopAnimation(); });
}

void CComTray::showInfo(const std::string& pInfo)
{
    withManager([&](TrayIconManager& manager) { manager.showInfo(QString::fromStdString(pInfo), callerName()); });
}

void CComTray::showInfoCreated(const std::string& pInfo)
{
    withManager([&](TrayIconManager& manager) { manager.showInfoCreated(QString::fromStdString(pInfo)); });
}

void CComTray::showInfoDeleted(const std::string& pInfo)
{
    withManager([&](TrayIconManager& manager) { manager.showInfoDeleted(QString::fromStdString(pInfo)); });
}

void CComTray::showInfoChanged(const std::string& pInfo)
{
    withManager([&](TrayIconManager& manager) { manager.showInfoChanged(QString::fromStdString(pInfo)); });
}

void CComTray::showInfoRenamed(const std::string& pInfo)
{
    withManager([&](TrayIconManager& manager) { manager.showInfoRenamed(QString::fromStdString(pInfo)); });
}

void CComTray::quit()
{
    withManager([](TrayIconManager& manager) { manager.removeIcon(); });
    // The answer leaves before the loop has ended.
    endLoop_(1);
}

int32_t CComTray::askUser(const std::vector<WireEvent>& pFSEventList, const int32_t& secTimeout,
                          const uint8_t& commitAfterTimeout)
{
    called();
    if (!manager_)
        return 0; // nobody can be asked without the icon; id 0 is never a question
    std::vector<FSEvent> events;
    events.reserve(pFSEventList.size());
    for (const auto& wire : pFSEventList) {
        tagIdlFSEvent record{};
        idlwire::fromWire(wire, record);
        events.push_back(convertIdlFSEvent(record, false));
        idlwire::freeWireCopy(record);
    }
    // Any nonzero byte counts as true.
    return manager_->askUser(events, secTimeout, commitAfterTimeout != 0);
}

std::tuple<uint8_t, uint8_t> CComTray::getAskUserResult(const int32_t& askUserId)
{
    called();
    // Without a manager, every id gives Unknown.
    const auto result = manager_ ? manager_->getAskUserResult(askUserId) : TrayIconManager::AskResult::Unknown;
    // Read against the header's table, the first byte is the commit flag and the second tells
    // whether a result is available. Cancel {0,1} is therefore the row "1 0", and Unknown {1,0} is
    // the row "0 1".
    switch (result) {
    case TrayIconManager::AskResult::Track:
        return {1, 1};
    case TrayIconManager::AskResult::Cancel:
        return {0, 1};
    case TrayIconManager::AskResult::Open:
        return {0, 0};
    case TrayIconManager::AskResult::Unknown:
        break;
    }
    return {1, 0};
}

namespace {

struct SystemStart {
    ErrorData result;
    // This session's bus, where the start failed because Chronodex runs in another session.
    std::optional<std::string> waitsForAnotherSession;
};

const wchar_t* const RUNS_ELSEWHERE_TEXT =
    L"Chronodex runs in another session of this user, which records the tracked folders. It starts in this "
    L"session by itself once that session has ended.";
// The messages of this session's start replace each other on the desktop.
const char* const SESSION_MESSAGE_KEY = "Chronodex in this session";

// The answer when the core server runs in another session of the user, which is named; none
// otherwise.
std::optional<SystemStart> runsInAnotherSession()
{
    // If the bus id cannot be read, the answer still names the other session, but it carries no
    // id, so no wait begins.
    if (!platform::dbus::runsInAnotherSession(serverLockFiles(currentDataFolder())))
        return std::nullopt;
    try {
        return SystemStart{ErrorData(1, RUNS_ELSEWHERE_TEXT), platform::dbus::sessionBusId()};
    } catch (const std::exception&) {
        return SystemStart{ErrorData(1, RUNS_ELSEWHERE_TEXT), std::nullopt};
    }
}

// A core server that cannot be reached still gives code 1, with an empty message unless the
// reason is another session of the user. That is asked first: a server started here would only
// end at once, and its failed start is an expected situation, not an ERROR line.
SystemStart startSystemOnWorker(TrayCallWorker::Context& context)
{
    if (auto elsewhere = runsInAnotherSession())
        return *elsewhere;
    try {
        // The worker context's call timeout bounds how long the core server is waited for.
        return {SystemAdminDelegate(context.callTimeout()).startSystem(), std::nullopt};
    } catch (const CommunicationException&) {
        // This is asked again after a failed call, so a failure caused by the other session is
        // reported as that rather than with the empty message.
        if (auto elsewhere = runsInAnotherSession())
            return *elsewhere;
        return {ErrorData(1, L""), std::nullopt};
    }
}

} // namespace

void CComTray::delegateStartSystem(sdbus::Result<WireErrorData>&& result)
{
    called();
    // A shared_ptr lets the reply ride in the std::function, which must be copyable, until the
    // worker's answer arrives.
    auto pending = std::make_shared<sdbus::Result<WireErrorData>>(std::move(result));
    startSystem([pending](const ErrorData& errorData) {
        // The ErrorData becomes an IDL record and then a wire struct; the record is freed only
        // after the wire copy exists.
        tagIdlErrorData record{};
        toIdlErrorData(errorData, record);
        const WireErrorData wire = idlwire::toWire(record);
        idlwire::freeWireCopy(record);
        pending->returnResults(wire);
    });
}

void CComTray::startSystem(std::function<void(const ErrorData&)> answer)
{
    // startSystemOnWorker runs on the worker thread. This lambda handles its result on the main
    // thread.
    worker_.post<SystemStart>(startSystemOnWorker, this, [this, answer](SystemStart start) {
        // The caller is answered first, even when a wait for the other session then begins.
        if (answer)
            answer(start.result);
        if (start.waitsForAnotherSession)
            waitForAnotherSession(*start.waitsForAnotherSession);
        else if (!answer && start.result.code == 0)
            tell(QStringLiteral("Chronodex runs in this session now."),
                 QStringLiteral("It records the tracked folders here: the other session of this user no longer "
                                "does."));
        called();
    });
}

void CComTray::waitForAnotherSession(const std::string& ownBusId)
{
    // Repeated starts during a wait neither log nor tell again, and they do not restart the wait.
    if (otherSession_.waiting())
        return;
    Logger::getInstance()->infof(L"CComTray::delegateStartSystem", L"%s", RUNS_ELSEWHERE_TEXT);
    tell(QStringLiteral("Chronodex runs in another session of this user."),
         QStringLiteral("That session records the tracked folders. Chronodex starts in this session by itself once "
                        "that session has ended."));
    // When the wait ends, its released signal calls startSystem({}), as connected in the
    // constructor.
    otherSession_.begin(ownBusId);
}

void CComTray::tell(const QString& headline, const QString& text)
{
    // Without a manager, nothing is shown.
    if (manager_)
        manager_->recordingNotices().tell(QString::fromLatin1(SESSION_MESSAGE_KEY), headline, text);
}
