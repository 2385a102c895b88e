#pragma once

#include <filesystem>
#include <string>

namespace chxtest {

// What differs between a folder on disk and the same folder in the newest revision of a
// repository ("file://<repository><folder>"), compared file by file: items only on one side,
// folders on one side and files on the other, files whose content differs. Empty when they
// match. Names the system never records are left out on the disk side: hidden and temporary
// names ("." or "~" first), ".svn", and names with control characters or bytes that are not
// UTF-8, which no repository can hold. Uses `scratch` (made
// and emptied) for an export of the revision.
std::string differencesFromNewestRevision(const std::filesystem::path& repository,
                                          const std::filesystem::path& folder,
                                          const std::filesystem::path& scratch);

} // namespace chxtest
