/*
 * Reads the action of the entry a state points at, or 1 when none is reachable.
 */
#include "lookglass/history/HistoryModel.h"

int ItemState::entryAction() const
{
    if (!revision || entryIndex < 0)
        return 1;
    const auto& entries = revision->getEntries();
    if (static_cast<std::size_t>(entryIndex) >= entries.size())
        return 1;
    return entries[static_cast<std::size_t>(entryIndex)].getAction();
}
