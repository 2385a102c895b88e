#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "watchpost/SvnAdapter.h"
#include "zbcommon/TrackedObjectRecord.h"

namespace chxtest {

// Stands in for the working copy: the paths it is told are versioned answer "normal", every
// other path "unversioned"; told to fail, every query reports a library error.
class FakeSvnAdapter : public SvnAdapter {
public:
    bool init() override { return true; }

    int getFileObjectState(TrackedObjectRecord& record) override
    {
        ++queries;
        if (failing) {
            return LIBRARY_ERROR;
        }
        const std::wstring path = record.getPath().toString();
        if (path.empty()) {
            return EMPTY_PATH;
        }
        std::lock_guard lock(mutex);
        const int status = versioned.count(path) ? STATUS_NORMAL : STATUS_UNVERSIONED;
        record.setRevisionInfo(RevisionInfo(L"", L"", 0, 0, status));
        return SUCCESS;
    }

    void addVersioned(const std::wstring& path)
    {
        std::lock_guard lock(mutex);
        versioned.insert(path);
    }
    void failEveryQuery(bool fail) { failing = fail; }
    int queryCount() const { return queries; }

private:
    std::mutex mutex;
    std::set<std::wstring> versioned;
    std::atomic<bool> failing{false};
    std::atomic<int> queries{0};
};

} // namespace chxtest
