#pragma once

#include <string>

#include "zbcommon/FSEvent.h"

namespace chxtest {

// Hand-made events with chosen serials and times, so that tests do not depend on the
// process-wide counter or the clock.
inline FSEvent makeEvent(FSEvent::EventType type, int serial, const std::wstring& file,
                         const std::wstring& newfile = L"", std::int64_t seconds = 1'000'000)
{
    FSEvent::Timestamp timestamp;
    timestamp.seconds = seconds;
    return FSEvent(type, file, newfile, timestamp, serial, false);
}

inline FSEvent changed(int serial, const std::wstring& file)
{
    return makeEvent(FSEvent::CHANGED, serial, file);
}
inline FSEvent deleted(int serial, const std::wstring& file)
{
    return makeEvent(FSEvent::DELETED, serial, file);
}
inline FSEvent created(int serial, const std::wstring& file)
{
    return makeEvent(FSEvent::CREATED, serial, file);
}
inline FSEvent renamed(int serial, const std::wstring& file, const std::wstring& newfile)
{
    return makeEvent(FSEvent::RENAMED, serial, file, newfile);
}

} // namespace chxtest
