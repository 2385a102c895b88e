/*
 * Builds valid records from a path, with or without the server's companion path, and keeps one
 * shared default-built record that is never valid.
 */
#include "zbcommon/TrackedObjectRecord.h"

TrackedObjectRecord::TrackedObjectRecord(const std::wstring& path_) : valid(true), path(path_) {}

TrackedObjectRecord::TrackedObjectRecord(const std::wstring& path_, const std::wstring& companionPath_)
    : valid(true), companionPath(companionPath_), path(path_)
{
}

const TrackedObjectRecord& TrackedObjectRecord::emptyRecord()
{
    static const TrackedObjectRecord empty;
    return empty;
}
