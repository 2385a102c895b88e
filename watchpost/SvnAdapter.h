#pragma once

#include <string_view>
#include <vector>

class TrackedObjectRecord;

// What Watchpost asks the Subversion working copy of a tracked folder: whether the library
// knows a path, one path at a time. The real adapter (SvnAdapterImpl) reads the local working
// copy only and never contacts a repository; tests put a double in its place.
// An adapter is used by one thread at a time.
class SvnAdapter {
public:
    // Results of getFileObjectState.
    static constexpr int SUCCESS = 0;
    static constexpr int LIBRARY_ERROR = 1;
    static constexpr int EMPTY_PATH = 3;

    // Working-copy states as getFileObjectState stores them in the record's RevisionInfo
    // status: the library's status-kind numbering.
    static constexpr int STATUS_NONE = 1;
    static constexpr int STATUS_UNVERSIONED = 2;
    static constexpr int STATUS_NORMAL = 3;
    static constexpr int STATUS_ADDED = 4;
    static constexpr int STATUS_MISSING = 5;
    static constexpr int STATUS_DELETED = 6;
    static constexpr int STATUS_REPLACED = 7;
    static constexpr int STATUS_MODIFIED = 8;
    static constexpr int STATUS_CONFLICTED = 10;
    static constexpr int STATUS_IGNORED = 11;

    virtual ~SvnAdapter() = default;

    // Prepares the library and the client context once; false, after an ERROR line, when
    // that fails.
    virtual bool init() = 0;

    // Stores the working-copy state of the record's path in the record's RevisionInfo status:
    // the state of the path itself when the working copy holds it, STATUS_NONE when it does
    // not. Returns SUCCESS, LIBRARY_ERROR (the query failed; the record is left as it was) or
    // EMPTY_PATH (no query made).
    virtual int getFileObjectState(TrackedObjectRecord& record) = 0;

    // What getFileObjectState answers for one path: its result and the status it stores.
    struct PathState {
        int result = SUCCESS;
        int status = STATUS_NONE;
    };

    // The states of many paths, one answer per path in the same order, each what
    // getFileObjectState would answer for it. This one asks path by path; the library's adapter
    // reads the paths of one folder together.
    virtual std::vector<PathState> getFileObjectStates(const std::vector<std::wstring_view>& paths);
};
