#pragma once

#include <filesystem>
#include <string>

// The data folder of the configuration in use (PathUtil), as a path.
std::filesystem::path currentDataFolder();

// The data folder's name among the files of the runtime folder, by what it is: its device and
// inode (so that two paths to one folder agree and two homes do not), or, while it cannot be
// read, its path's name below.
std::string runtimeNameOf(const std::filesystem::path& dataFolder);

// The data folder's name among the files of the runtime folder, by where it is: the same for
// whatever folder is made or mounted at that path.
std::string runtimePathNameOf(const std::filesystem::path& dataFolder);
