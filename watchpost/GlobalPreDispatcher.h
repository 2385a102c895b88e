#pragma once

#include "watchpost/AbstractChunkDispatcher.h"

// Sits between a drive's watcher and the job dispatchers of that drive. It holds every deletion
// for a while, so that a deletion followed by the creation of an item with the same name (a move
// between folders) reaches the job as one rename; every other event passes straight on.
class GlobalPreDispatcher : public AbstractChunkDispatcher {
public:
    static constexpr std::chrono::milliseconds DEFAULT_HOLD{500};

    explicit GlobalPreDispatcher(std::chrono::milliseconds hold = DEFAULT_HOLD,
                                 std::chrono::milliseconds maxDelay = DEFAULT_MAX_DELAY);
    ~GlobalPreDispatcher() override;

    // `target` is the dispatcher of the job whose folder holds the event's path, or the
    // NullDispatcher. Called by the drive watcher under its job-list lock.
    void registerForDispatching(const FSEvent& event, IEventDispatcher& target) override;

    // Held deletions bound for `dispatcher` lose their target, and a chunk being dispatched is
    // waited for, so the dispatcher is never called from here afterwards. The drive watcher
    // calls it, under its job-list lock, before it deletes a job's dispatcher.
    void forgetDispatcher(const IEventDispatcher& dispatcher);

    // Number of deletions being held, for tests and diagnostics.
    std::size_t heldDeletionCount();

protected:
    void dispatchQueue(Chunk& chunk) override;

private:
    void pairCreation(const FSEvent& created, IEventDispatcher& target);
    void releaseDeletionRenamedOnto(const FSEvent& renamed);
    bool pairsWith(const FSEvent& deleted, const FSEvent& created) const;
};
