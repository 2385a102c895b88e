/*
 * Forwards each history read to the core server's IComHubworks interface and turns the answers
 * into the program's own types. Every method follows the same steps: get the interface, send the
 * record through a SentTrackedObject inside a block, run the proxy call through p->call to get an
 * HRESULT, throw through throwIfCallFailed on failure, and only then convert. Lists and maps are
 * written only after that check, so a failed call leaves them untouched. The returned bool is the
 * answer's trailing byte.
 */
#include "zbcommon/RepositoryBrowserDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/DelegateRecords.h"
#include "zbcommon/IdlConversions.h"

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// Every browser call reports its failure at Error level with its own method name and message, so
// no failure here is logged as a lesser one.
DelegateCallTexts browserCallTexts(const wchar_t* source, const char* exceptionText)
{
    return {source, exceptionText, CallFailureLevel::Error};
}

// Wire records are first turned into the IDL array form and then appended to `list` by
// fromIdlRevisionInfoArray; both revision reads share this path.
void appendRevisions(const std::vector<idlwire::RevisionInfo>& wire, std::vector<RevisionInfo>& list)
{
    tagIdlRevisionInfo* array = nullptr;
    long count = 0;
    idlwire::fromWireArray(wire, array, count);
    fromIdlRevisionInfoArray(array, count, list);
}

} // namespace

platform::Guid RepositoryBrowserDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid RepositoryBrowserDelegate::getIid() const { return IID_IComHubworks; }
std::wstring RepositoryBrowserDelegate::getName() const { return L"RepositoryBrowserDelegate"; }

bool RepositoryBrowserDelegate::getRevisionInfo(const TrackedObjectRecord& object, int maximumCount,
                                                std::vector<RevisionInfo>& list)
{
    auto* p = getComInterface();
    std::tuple<std::vector<idlwire::RevisionInfo>, std::uint8_t> result;
    platform::HRESULT hr;
    {
        // `sent` lives only for the call: the block ends before throwIfCallFailed, so it is
        // destroyed before any exception leaves the method.
        SentTrackedObject sent(object);
        // The lambda captures by reference, so the proxy's answer lands directly in `result`.
        hr = p->call([&] { result = p->proxy<HubworksProxy>().getRevisionInfo(sent.wire(), maximumCount); });
    }
    // Throws before `list` is touched, which keeps a failed read from appending anything.
    throwIfCallFailed(logger, hr,
                      browserCallTexts(L"RepositoryBrowserDelegate::getRevisionInfo()", "Failed COM call getRevisionInfo()"));
    appendRevisions(std::get<0>(result), list);
    // Any nonzero byte counts as true: 2 gives true, and 0 gives false.
    return std::get<1>(result) != 0;
}

bool RepositoryBrowserDelegate::getAllDirectoryRevisions(const TrackedObjectRecord& object,
                                                         std::vector<RevisionInfo>& list)
{
    auto* p = getComInterface();
    std::tuple<std::vector<idlwire::RevisionInfo>, std::uint8_t> result;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // Same shape as getRevisionInfo, but without a count limit: the whole directory history
        // comes back in one answer.
        hr = p->call([&] { result = p->proxy<HubworksProxy>().getAllDirectoryRevisions(sent.wire()); });
    }
    throwIfCallFailed(logger, hr, browserCallTexts(L"RepositoryBrowserDelegate::getAllDirectoryRevisions()",
                                        "Failed COM call getAllDirectoryRevisions()"));
    appendRevisions(std::get<0>(result), list);
    return std::get<1>(result) != 0;
}

TrackedObjectRecord RepositoryBrowserDelegate::getTrackedObject(const FileLocation& path)
{
    auto* p = getComInterface();
    idlwire::TrackedObject object;
    // The path is sent as bus text built from its string form; no tracked record is sent, so no
    // SentTrackedObject is needed.
    const auto hr = p->call([&] { object = p->proxy<HubworksProxy>().getTrackedObject(toBusText(path.toString())); });
    throwIfCallFailed(logger, hr,
                      browserCallTexts(L"RepositoryBrowserDelegate::getTrackedObject()", "Failed COM call getTrackedObject()"));
    return receiveTrackedObject(object);
}

bool RepositoryBrowserDelegate::isDirectory(const TrackedObjectRecord& object, std::uint32_t date)
{
    auto* p = getComInterface();
    std::uint8_t directory = 0;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // A date of 4294967295 reaches the server as 4294967295, not as -1.
        const std::int64_t wideDate = date; // zero-extended, never sign-extended
        hr = p->call([&] { directory = p->proxy<HubworksProxy>().isDirectoryByRevisionDate(sent.wire(), wideDate); });
    }
    throwIfCallFailed(logger, hr, browserCallTexts(L"RepositoryBrowserDelegate::isDirectory() (by date)",
                                        "Failed COM call isDirectory() (by date)"));
    return directory != 0;
}

bool RepositoryBrowserDelegate::isDirectory(const TrackedObjectRecord& object, int revision)
{
    auto* p = getComInterface();
    std::uint8_t directory = 0;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        // The revision is sent as the int it is, with no widening.
        hr = p->call([&] { directory = p->proxy<HubworksProxy>().isDirectory(sent.wire(), revision); });
    }
    throwIfCallFailed(logger, hr, browserCallTexts(L"RepositoryBrowserDelegate::isDirectory()", "Failed COM call isDirectory()"));
    return directory != 0;
}

bool RepositoryBrowserDelegate::getAllDirectoryTags(const TrackedObjectRecord& object, DirectoryTagMap& tags)
{
    auto* p = getComInterface();
    std::tuple<std::string, std::uint8_t> result;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        hr = p->call([&] { result = p->proxy<HubworksProxy>().getAllDirectoryTags(sent.wire()); });
    }
    throwIfCallFailed(logger, hr,
                      browserCallTexts(L"RepositoryBrowserDelegate::getAllDirectoryTags()", "Failed COM call getAllDirectoryTags()"));
    // The tags arrive as one string, which is converted from its wire form before
    // decodeDirectoryTags fills `tags`.
    decodeDirectoryTags(idlwire::fromWire(std::get<0>(result)), true, tags);
    return std::get<1>(result) != 0;
}

bool RepositoryBrowserDelegate::getTags(const TrackedObjectRecord& object, std::vector<RevisionTag>& list)
{
    auto* p = getComInterface();
    std::tuple<std::vector<idlwire::Tag>, std::uint8_t> result;
    platform::HRESULT hr;
    {
        SentTrackedObject sent(object);
        hr = p->call([&] { result = p->proxy<HubworksProxy>().getTags(sent.wire()); });
    }
    throwIfCallFailed(logger, hr, browserCallTexts(L"RepositoryBrowserDelegate::getTags()", "Failed COM call getTags()"));
    // The same two-step conversion as appendRevisions, done inline for tag records.
    tagIdlTag* array = nullptr;
    long count = 0;
    idlwire::fromWireArray(std::get<0>(result), array, count);
    fromIdlTagArray(array, count, list);
    return std::get<1>(result) != 0;
}
