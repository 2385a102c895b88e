#pragma once

#include <filesystem>

// The mark a removal leaves beside the configuration file (PathUtil::getRemovalMarkPath): a
// file-manager module still loaded in a file manager left open asks nothing while it is there,
// also where the configuration stays for an upgrade. An installation takes it away.
namespace rigging {

// Writes the mark; answers its path. Throws when it cannot be written.
std::filesystem::path leaveRemovalMark();

// Removes the mark; answers whether one was there. Throws when it cannot be removed.
bool takeAwayRemovalMark();

} // namespace rigging
