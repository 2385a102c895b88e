/*
 * The default batch query gives each path a fresh record and its own getFileObjectState call, then
 * pairs that call's result with the status the record holds afterwards.
 */
#include "watchpost/SvnAdapter.h"

#include "zbcommon/TrackedObjectRecord.h"

#include <string>

std::vector<SvnAdapter::PathState> SvnAdapter::getFileObjectStates(const std::vector<std::wstring_view>& paths)
{
    std::vector<PathState> states;
    states.reserve(paths.size());
    for (const std::wstring_view path : paths) {
        TrackedObjectRecord record{std::wstring(path)};
        const int result = getFileObjectState(record);
        states.push_back({result, record.getRevisionInfo().getStatus()});
    }
    return states;
}
