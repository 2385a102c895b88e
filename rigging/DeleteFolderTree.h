#pragma once

#include "platform/base/FolderRemoval.h"

#include <filesystem>
#include <string>
#include <vector>

// The checks every deleting setup action makes before it removes anything.
namespace rigging {

// Deletes the folder tree at `path` (one trailing "/" ignored; refused when empty) unless
// the guards of platform::removeFolderTree refuse it: never "/", the home folder or a folder
// that holds it, a symbolic link, or a folder that is or holds one of `keep`.
platform::FolderRemoval deleteFolderTree(const std::filesystem::path& path, const std::vector<std::filesystem::path>& keep = {});

// Whether `name` is one plain file name: not empty, not "." or "..", without "/".
bool isPlainName(const std::wstring& name);

// Whether `folder` holds a repository: its markers "format" and "hooks" are there.
bool isRepositoryFolder(const std::filesystem::path& folder);

// The file CreateRepository leaves in a repository it made. Removing the data deletes only a
// repository that holds it: one the user chose that was there before belongs to the user.
inline constexpr const char* CREATED_REPOSITORY_MARKER = "chronodex-created";

// Leaves the marker in `folder`; throws platform::SystemError when it cannot be written.
void markRepositoryAsCreated(const std::filesystem::path& folder);
// Whether `folder` holds the marker as a plain file.
bool isRepositoryCreatedByChronodex(const std::filesystem::path& folder);

// Chronodex's own data folder, the only application-data folder removal may delete:
// $XDG_DATA_HOME/Chronodex.
std::filesystem::path ownDataFolder();

// A wide path as a file-system path (UTF-8).
std::filesystem::path toFileSystemPath(const std::wstring& path);

} // namespace rigging
