#pragma once

#include <filesystem>
#include <string>

// The names and places of past versions written to disk: the names come from the core server,
// so a name that would lead out of its folder is refused, and only a copy the server wrote into
// a view folder of its own is handed to the desktop's opener.
namespace pastversions {

// A single name of a file or folder: not empty, not "." or "..", without "/" or a zero.
bool isPlainFileName(const std::wstring& name);

// True when `copy` is an existing regular file (not a link) directly inside a folder that is
// itself directly inside `temporaryFolder` (the folder a view gets from the core server).
bool isCopyInViewFolder(const std::filesystem::path& copy, const std::filesystem::path& temporaryFolder);

// True when `copy` lies in a view folder of the core server's folder of view copies or of our
// own temporary folder (the core server's when it runs with the same TMPDIR).
bool isViewCopyToOpen(const std::filesystem::path& copy);

} // namespace pastversions
