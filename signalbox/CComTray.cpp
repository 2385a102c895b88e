#include "signalbox/CComTray.h"

#include "interfaces/ComIdentifiers.h"
#include "proxies/IdlWire.h"
#include "signalbox/TrayCallWorker.h"
#include "signalbox/TrayIconManager.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/SystemAdminDelegate.h"

#include <QString>

#include <memory>

CComTray::CComTray(sdbus::IConnection& connection, TrayIconManager* manager, TrayCallWorker& worker,
                   std::function<void(int)> endLoop, std::function<void()> onCall)
    : AdaptorInterfaces(connection, std::string(COM_CLASS_ComTray.objectPath))
    , manager_(manager)
    , worker_(worker)
    , endLoop_(std::move(endLoop))
    , onCall_(std::move(onCall))
{
    registerAdaptor();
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
    withManager([&](TrayIconManager& manager) { manager.showInfo(QString::fromStdString(pInfo)); });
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
    return manager_->askUser(events, secTimeout, commitAfterTimeout != 0);
}

std::tuple<uint8_t, uint8_t> CComTray::getAskUserResult(const int32_t& askUserId)
{
    called();
    const auto result = manager_ ? manager_->getAskUserResult(askUserId) : TrayIconManager::AskResult::Unknown;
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

void CComTray::delegateStartSystem(sdbus::Result<WireErrorData>&& result)
{
    called();
    auto pending = std::make_shared<sdbus::Result<WireErrorData>>(std::move(result));
    worker_.post<ErrorData>(
        [](TrayCallWorker::Context& context) {
            try {
                return SystemAdminDelegate(context.callTimeout()).startSystem();
            } catch (const CommunicationException&) {
                return ErrorData(1, L"");
            }
        },
        this,
        [this, pending](ErrorData errorData) {
            tagIdlErrorData record{};
            toIdlErrorData(errorData, record);
            const WireErrorData wire = idlwire::toWire(record);
            idlwire::freeWireCopy(record);
            pending->returnResults(wire);
            called();
        });
}
