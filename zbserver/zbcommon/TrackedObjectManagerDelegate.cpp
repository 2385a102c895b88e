/*
 * Forwards actions on one tracked object to the core server over the bus binding. Each method gets
 * the interface and runs one proxy call in p->call. It passes the HRESULT to throwIfCallFailed
 * with Error-level texts before reading the answer. Methods that take a record build its wire form
 * in a SentTrackedObject that lives only in an inner block, ending before the failure check.
 * Answers come back as a TrackedObjectRecord, a FileLocation, a bool, or a flag plus ErrorData,
 * converted through receiveTrackedObject and receiveErrorData.
 */
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/DelegateRecords.h"

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// Failures of these calls are logged at Error level, above the Debug level the admin delegate
// uses.
DelegateCallTexts trackedObjectCallTexts(const wchar_t* source, const char* exceptionText)
{
    return {source, exceptionText, CallFailureLevel::Error};
}

} // namespace

platform::Guid TrackedObjectManagerDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid TrackedObjectManagerDelegate::getIid() const { return IID_IComHubworks; }
std::wstring TrackedObjectManagerDelegate::getName() const { return L"TrackedObjectManagerDelegate"; }

TrackedObjectRecord TrackedObjectManagerDelegate::getTrackedObject(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::TrackedObject object;
    // The path goes out as bus text, and the wire record is converted only after the check passes.
    const auto hr = p->call([&] { object = p->proxy<HubworksProxy>().getTrackedObject(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr,
                      trackedObjectCallTexts(L"TrackedObjectManagerDelegate::getTrackedObject()", "Failed COM call getTrackedObject()"));
    return receiveTrackedObject(object);
}

namespace {

// why is filled whenever it is given, on success as well, so the caller always gets the server's
// ErrorData; a null why drops it.
bool restoreAnswer(const std::tuple<std::uint8_t, idlwire::ErrorData>& answer, ErrorData* why)
{
    if (why)
        *why = receiveErrorData(std::get<1>(answer));
    return std::get<0>(answer) != 0;
}

} // namespace

bool TrackedObjectManagerDelegate::restore(const TrackedObjectRecord& object, int revision, ErrorData* why)
{
    auto* p = getComInterface();
    std::tuple<std::uint8_t, idlwire::ErrorData> answer;
    platform::HRESULT hr;
    {
        // The wire form of the record lives only for this block, which ends before
        // throwIfCallFailed runs; hr is declared outside so it outlives the block.
        SentTrackedObject sent(object);
        hr = p->call([&] { answer = p->proxy<HubworksProxy>().restore(sent.wire(), revision); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::restore()", "Failed COM call restore()"));
    // The first tuple element is the restored flag and the second the reason.
    return restoreAnswer(answer, why);
}

bool TrackedObjectManagerDelegate::restoreByRevisionDate(const TrackedObjectRecord& object, std::int64_t date,
                                                         ErrorData* why)
{
    auto* p = getComInterface();
    std::tuple<std::uint8_t, idlwire::ErrorData> answer;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // Same sequence as restore, with the int64 date in place of the revision number.
        hr = p->call([&] { answer = p->proxy<HubworksProxy>().restoreByRevisionDate(sent.wire(), date); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::restoreByRevisionDate()",
                                        "Failed COM call restoreByRevisionDate()"));
    return restoreAnswer(answer, why);
}

FileLocation TrackedObjectManagerDelegate::view(const TrackedObjectRecord& object, int revision)
{
    auto* p = getComInterface();
    std::string viewPath;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // The answer is the path of the shown revision as bus text, turned into a FileLocation
        // after the check.
        hr = p->call([&] { viewPath = p->proxy<HubworksProxy>().view(sent.wire(), revision); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::view()", "Failed COM call view()"));
    return FileLocation(fromBusText(viewPath));
}

FileLocation TrackedObjectManagerDelegate::viewByRevisionDate(const TrackedObjectRecord& object, std::int64_t date)
{
    auto* p = getComInterface();
    std::string viewPath;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // Same as view, chosen by date instead of revision number.
        hr = p->call([&] { viewPath = p->proxy<HubworksProxy>().viewByRevisionDate(sent.wire(), date); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::viewByRevisionDate()",
                                        "Failed COM call viewByRevisionDate()"));
    return FileLocation(fromBusText(viewPath));
}

bool TrackedObjectManagerDelegate::exportRevision(const TrackedObjectRecord& object, int revision,
                                                  const FileLocation& target)
{
    auto* p = getComInterface();
    std::uint8_t succeeded = 0;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        hr = p->call([&] {
            // The target location goes as bus text next to the wire record and the revision; a
            // non-zero byte means exported.
            succeeded = p->proxy<HubworksProxy>().exportRevision(sent.wire(), revision, toBusText(target.toString()));
        });
    }
    throwIfCallFailed(logger, hr,
                      trackedObjectCallTexts(L"TrackedObjectManagerDelegate::exportRevision()", "Failed COM call exportRevision()"));
    return succeeded != 0;
}

bool TrackedObjectManagerDelegate::exportByRevisionDate(const TrackedObjectRecord& object, std::int64_t date,
                                                        const FileLocation& target)
{
    auto* p = getComInterface();
    std::uint8_t succeeded = 0;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        hr = p->call([&] {
            // Same as exportRevision, chosen by date instead of revision number.
            succeeded = p->proxy<HubworksProxy>().exportByRevisionDate(sent.wire(), date, toBusText(target.toString()));
        });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::exportByRevisionDate()",
                                        "Failed COM call exportByRevisionDate()"));
    return succeeded != 0;
}

bool TrackedObjectManagerDelegate::addTag(const TrackedObjectRecord& object, const std::wstring& tag)
{
    auto* p = getComInterface();
    std::uint8_t succeeded = 0;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // The tag goes as bus text; a non-zero byte means it was added.
        hr = p->call([&] { succeeded = p->proxy<HubworksProxy>().addTag(sent.wire(), toBusText(tag)); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::addTag()", "Failed COM call addTag()"));
    return succeeded != 0;
}

ErrorData TrackedObjectManagerDelegate::isInSync(const TrackedObjectRecord& object, bool& inSync)
{
    auto* p = getComInterface();
    std::tuple<std::uint8_t, idlwire::ErrorData> result;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        hr = p->call([&] { result = p->proxy<HubworksProxy>().isInSync(sent.wire()); });
    }
    throwIfCallFailed(logger, hr, trackedObjectCallTexts(L"TrackedObjectManagerDelegate::isInSync()", "Failed COM call isInSync()"));
    // The tuple carries the sync flag first and the ErrorData second; for example (0, error data)
    // sets inSync to false and returns the converted error data.
    inSync = std::get<0>(result) != 0;
    return receiveErrorData(std::get<1>(result));
}
