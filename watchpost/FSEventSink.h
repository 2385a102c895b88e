#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zbcommon/FileEventReport.h"

// Where a job's dispatcher reports the events that survive its filters: the core server's
// event methods. Each job dispatcher owns one sink and uses it on its own dispatch thread only.
// A sink throws when the event did not reach the core server (refused, or no connection); the
// dispatcher goes on with the next event and has the job brought up to date later.
class FSEventSink {
public:
    virtual ~FSEventSink() = default;

    virtual void notifyChanged(const std::wstring& path) = 0;
    virtual void notifyDeleted(const std::wstring& path) = 0;
    // `fromRename` is true for a creation that an earlier stage made out of a rename.
    virtual void notifyCreated(const std::wstring& path, bool fromRename) = 0;
    virtual void notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath) = 0;

    // A chunk's reports, in order (a rename's `path` is its new path). Answers, for each report
    // attempted, nothing when it was taken or the text of what the single method threw.
    // `maySend(i)` is asked before report i is attempted; once it says no, nothing more is. This one calls the single methods one after
    // the other; a sink that can send the next report before the answer to the last overrides it.
    virtual std::vector<std::optional<std::string>> notifyInOrder(const std::vector<FileEventReport>& reports,
                                                                  const std::function<bool(std::size_t)>& maySend);
};
