/*
 * Retries the removal of a folder of the server's own until the files held open in it are closed,
 * and finishes removals listed by earlier runs. removeOnceClosed adds an entry for the folder,
 * then calls StagingRecords::removeLeftBehind on that entry every `step` until it succeeds or
 * `patience` runs out. finishListed runs the same removal over every listed entry.
 */
#include "hubworks/UnfinishedRemovals.h"

#include <thread>

namespace hubworks {

UnfinishedRemovals::UnfinishedRemovals(std::filesystem::path folder) : records_(std::move(folder)) {}

std::string UnfinishedRemovals::removeOnceClosed(const std::filesystem::path& leftover, FolderIdentity identity) const
{
    // Listed first: a server killed while it waits leaves the entry for its next start.
    if (!records_.folder().empty())
        std::filesystem::create_directories(records_.folder());
    const StagingRecords::Entry entry = records_.add(leftover, identity);
    const auto deadline = std::chrono::steady_clock::now() + options_.patience;
    for (;;) {
        const std::vector<StagingRecords::LeftBehind> left = StagingRecords::removeLeftBehind({entry});
        // An empty result and an empty failure both mean the folder is gone.
        if (left.empty() || left.front().failure.empty())
            return {};
        if (std::chrono::steady_clock::now() >= deadline)
            return left.front().failure;
        std::this_thread::sleep_for(options_.step);
    }
}

std::vector<StagingRecords::LeftBehind> UnfinishedRemovals::finishListed() const
{
    std::vector<StagingRecords::LeftBehind> stillThere;
    for (StagingRecords::LeftBehind& folder : StagingRecords::removeLeftBehind(records_.entries()))
        if (!folder.failure.empty())
            stillThere.push_back(std::move(folder));
    return stillThere;
}

} // namespace hubworks
