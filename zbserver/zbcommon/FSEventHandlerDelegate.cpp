#include "zbcommon/FSEventHandlerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/Logger.h"

#include <cstdint>

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// The core server went away while the event was on its way (it ended before or during the
// call); a new connection may reach the server that replaced it.
bool serverWentAway(platform::HRESULT hr)
{
    return hr == platform::RPC_S_SERVER_UNAVAILABLE || hr == platform::RPC_S_CALL_FAILED;
}

const wchar_t* sourceOf(FileEventReport::Kind kind)
{
    switch (kind) {
    case FileEventReport::Kind::Changed:
        return L"FSEventHandlerDelegate::notifyChanged()";
    case FileEventReport::Kind::Deleted:
        return L"FSEventHandlerDelegate::notifyDeleted()";
    case FileEventReport::Kind::Created:
        return L"FSEventHandlerDelegate::notifyCreated()";
    case FileEventReport::Kind::Renamed:
        break;
    }
    return L"FSEventHandlerDelegate::notifyRenamed()";
}

// The call that the single method of the report's kind makes.
sdbus::MethodCall callOf(platform::dbus::ComObject& object, const FileEventReport& report)
{
    switch (report.kind) {
    case FileEventReport::Kind::Changed: {
        auto call = object.createMethodCall(HubworksProxy::INTERFACE_NAME, "notifyChanged");
        call << toBusText(std::wstring(report.path));
        return call;
    }
    case FileEventReport::Kind::Deleted: {
        auto call = object.createMethodCall(HubworksProxy::INTERFACE_NAME, "notifyDeleted");
        call << toBusText(std::wstring(report.path));
        return call;
    }
    case FileEventReport::Kind::Created: {
        auto call = object.createMethodCall(HubworksProxy::INTERFACE_NAME, "notifyCreated");
        call << toBusText(std::wstring(report.path)) << static_cast<std::uint8_t>(report.fromRename ? 1 : 0);
        return call;
    }
    case FileEventReport::Kind::Renamed:
        break;
    }
    auto call = object.createMethodCall(HubworksProxy::INTERFACE_NAME, "notifyRenamed");
    call << toBusText(std::wstring(report.path)) << toBusText(std::wstring(report.secondPath));
    return call;
}

} // namespace

platform::Guid FSEventHandlerDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid FSEventHandlerDelegate::getIid() const { return IID_IComHubworks; }
std::wstring FSEventHandlerDelegate::getName() const { return L"FSEventHandlerDelegate"; }

// An event whose server went away is reported once more on a new connection (getComInterface
// finds the old server dead and connects anew), so a restart of the core server loses no event.
// A failure after that, or a refusal, is an ERROR: the event did not reach the history.
// Reconnecting may throw.
bool FSEventHandlerDelegate::report(const wchar_t* source, const std::function<void(HubworksProxy&)>& notify)
{
    for (int attempt = 0;; ++attempt) {
        auto* p = getComInterface();
        const auto hr = p->call([&] { notify(p->proxy<HubworksProxy>()); });
        if (platform::succeeded(hr))
            return true;
        if (attempt == 0 && serverWentAway(hr)) {
            logFailedCall(logger, hr, source, CallFailureLevel::Debug);
            continue;
        }
        logger->errorf(source, L"Failed to make COM call. HRESULT=%x", static_cast<unsigned>(hr));
        return false;
    }
}

bool FSEventHandlerDelegate::notifyChanged(const std::wstring& path)
{
    return report(L"FSEventHandlerDelegate::notifyChanged()", [&](HubworksProxy& hubworks) {
        hubworks.notifyChanged(toBusText(path));
    });
}

bool FSEventHandlerDelegate::notifyDeleted(const std::wstring& path)
{
    return report(L"FSEventHandlerDelegate::notifyDeleted()", [&](HubworksProxy& hubworks) {
        hubworks.notifyDeleted(toBusText(path));
    });
}

bool FSEventHandlerDelegate::notifyCreated(const std::wstring& path, bool fromRename)
{
    return report(L"FSEventHandlerDelegate::notifyCreated()", [&](HubworksProxy& hubworks) {
        hubworks.notifyCreated(toBusText(path), fromRename ? 1 : 0);
    });
}

bool FSEventHandlerDelegate::notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath)
{
    return report(L"FSEventHandlerDelegate::notifyRenamed()", [&](HubworksProxy& hubworks) {
        hubworks.notifyRenamed(toBusText(firstPath), toBusText(secondPath));
    });
}

std::vector<FileEventReportAnswer> FSEventHandlerDelegate::notifyInOrder(const std::vector<FileEventReport>& reports,
                                                                         const std::function<bool(std::size_t)>& maySend)
{
    std::vector<FileEventReportAnswer> answers;
    answers.reserve(reports.size());
    std::vector<bool> sentAgain(reports.size(), false);
    std::size_t next = 0; // the first report without its final answer
    while (next < reports.size() && maySend(next)) {
        platform::dbus::ComObject* p = nullptr;
        try {
            p = getComInterface();
        } catch (const CommunicationException& failure) {
            answers.push_back({false, failure.what()});
            ++next;
            continue;
        }
        const std::size_t first = next;
        const auto results = p->callInOrder(reports.size() - first, [&](std::size_t i) -> std::optional<sdbus::MethodCall> {
            if (i > 0 && !maySend(first + i))
                return std::nullopt;
            return callOf(*p, reports[first + i]);
        });
        next = first + results.size();
        for (std::size_t i = 0; i < results.size(); ++i) {
            const std::size_t index = first + i;
            const platform::HRESULT hr = results[i];
            if (platform::succeeded(hr)) {
                answers.push_back({true, {}});
            } else if (!sentAgain[index] && serverWentAway(hr)) {
                // What was sent after it went to the same lost server: all of it goes again.
                logFailedCall(logger, hr, sourceOf(reports[index].kind), CallFailureLevel::Debug);
                sentAgain[index] = true;
                next = index;
                break;
            } else {
                logger->errorf(sourceOf(reports[index].kind), L"Failed to make COM call. HRESULT=%x",
                               static_cast<unsigned>(hr));
                answers.push_back({false, {}});
            }
        }
        if (next == first + results.size() && next < reports.size())
            break; // told to send no more
    }
    return answers;
}
