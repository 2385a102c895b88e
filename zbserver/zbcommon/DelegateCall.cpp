/*
 * Shared helpers for delegate methods: logging and throwing on a failed HRESULT, converting texts
 * to and from the bus's UTF-8, and asking the bus whether a delegate's server runs.
 * throwIfCallFailed builds on logFailedCall, so a failed call is logged once before the
 * CommunicationException carries its HRESULT to the caller.
 */
#include "zbcommon/DelegateCall.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/NameOwner.h"
#include "proxies/IdlWire.h"
#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/Logger.h"

void logFailedCall(Logger* logger, platform::HRESULT hr, const wchar_t* source, CallFailureLevel level)
{
    // A succeeded HRESULT writes nothing, so callers may pass every result through here.
    if (platform::succeeded(hr))
        return;
    const auto bits = static_cast<unsigned>(hr);
    if (level == CallFailureLevel::Debug)
        logger->debugf(source, L"Failed to make COM call. HRESULT=%x", bits);
    else
        logger->errorf(source, L" HRESULT=%x", bits);
}

void throwIfCallFailed(Logger* logger, platform::HRESULT hr, const DelegateCallTexts& texts)
{
    if (platform::succeeded(hr))
        return;
    logFailedCall(logger, hr, texts.source, texts.level);
    throw CommunicationException(texts.exceptionText, hr);
}

std::string toBusText(const std::wstring& text) { return idlwire::toWire(text.c_str()); }

// Through the marshalling's own copy, released as an owned [out] string is.
std::wstring fromBusText(const std::string& text) { return fromIdlString(idlwire::fromWire(text), true); }

bool isServerRunning(const AbstractComDelegate& delegate)
{
    const ComClassAddress* address = findComClass(delegate.getClsid());
    // A class that no local server serves counts as running, so the stop call is still made and
    // reports its own failure.
    if (!address)
        return true;
    bool owned = true;
    if (platform::failed(platform::dbus::isNameOwned(std::string(address->busName), owned)))
        return true;
    return owned;
}

void logServerNotRunning(Logger* logger, const wchar_t* source)
{
    logger->debugf(source, L"The server is not running; there is nothing to stop.");
}
