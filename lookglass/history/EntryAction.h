#pragma once

// The action digits of revision entries (RevisionEntry::getAction) that the history gives
// meaning to; the digits are the core server's.
inline constexpr int ACTION_ADDED = 2; // added, or copied from an earlier revision
inline constexpr int ACTION_DELETED = 3;
inline constexpr int ACTION_CARRIED = 5; // carried along with a copied folder
