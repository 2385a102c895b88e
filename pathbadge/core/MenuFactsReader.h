#pragma once

#include "pathbadge/core/MenuFacts.h"

#include <memory>
#include <string>

class FileLocation;
class RepositoryBrowserDelegate;
class SystemAdminDelegate;
class TrackingJobManagerDelegate;

namespace pathbadge {

// Asks the core server what the context menu of an item needs: the job that holds it, its
// tracked object, its newest revisions or tags, or whether it can be tracked. Owns its
// delegates, so it belongs to the thread that made it.
class MenuFactsReader {
public:
    // The number of revision items a menu shows at most.
    static constexpr int MAXIMUM_REVISION_ITEMS = 5;

    MenuFactsReader();
    ~MenuFactsReader();
    MenuFactsReader(const MenuFactsReader&) = delete;
    MenuFactsReader& operator=(const MenuFactsReader&) = delete;

    // A failed call gives facts that are not `reached` (after the ERROR line).
    MenuFacts read(const std::wstring& path);

    // Whether the core server would track the folder; false when it cannot be asked.
    bool canStartTracking(const FileLocation& location);

private:
    void readRevisions(MenuFacts& facts);

    std::unique_ptr<TrackingJobManagerDelegate> jobs_;
    std::unique_ptr<RepositoryBrowserDelegate> repositoryBrowser_;
    std::unique_ptr<SystemAdminDelegate> admin_;
};

} // namespace pathbadge
