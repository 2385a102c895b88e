#pragma once

#include "platform/base/HResult.h"

#include <string>

class Logger;

// What a delegate method writes and throws when its call fails. Calls of jobs, administration,
// events and the event adapter log at DEBUG level with "Failed to make COM call. HRESULT=%x";
// history, tracked objects, the main window and the tray log at ERROR level with " HRESULT=%x".
enum class CallFailureLevel { Debug, Error };

struct DelegateCallTexts {
    const wchar_t* source;     // "Class::method()"
    const char* exceptionText; // the CommunicationException's text
    CallFailureLevel level;
};

// Writes the failure line of a failed call (nothing for a successful one).
void logFailedCall(Logger* logger, platform::HRESULT hr, const wchar_t* source, CallFailureLevel level);

// Writes the failure line and throws CommunicationException(exceptionText, hr) when hr failed.
void throwIfCallFailed(Logger* logger, platform::HRESULT hr, const DelegateCallTexts& texts);

// Texts go to the bus in UTF-8, come back as UTF-8.
std::string toBusText(const std::wstring& text);
std::wstring fromBusText(const std::string& text);

class AbstractComDelegate;

// Whether the delegate's server runs now, asked without starting it. Calls that only stop or
// quit a server use it: starting a stopped server just to stop it again would make it do its
// start-up work first (Watchpost would begin watching every job). When the bus cannot be asked,
// the answer is true, so that the call itself reports the failure.
bool isServerRunning(const AbstractComDelegate& delegate);

// The DEBUG line of a stop or quit call that found no server to stop.
void logServerNotRunning(Logger* logger, const wchar_t* source);
