#pragma once

#include <filesystem>

namespace platform {

// The user's folders after the XDG base-directory and user-dirs conventions. Each is read from
// the environment at every call, so a changed environment takes effect at once.

// $HOME, else the home folder of the user's password entry; empty when neither is known.
std::filesystem::path homeDirectory();
// $XDG_DATA_HOME when it is absolute, else ~/.local/share (the application-data folder).
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::filesystem::path configHome();
// $XDG_CACHE_HOME when it is absolute, else ~/.cache.
std::filesystem::path cacheHome();
// XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktopDirectory();
// Where menu entries of the user's programs live: $XDG_DATA_HOME/applications.
std::filesystem::path programsMenuDirectory();
// $XDG_RUNTIME_DIR when it is absolute, else the temporary folder.
std::filesystem::path runtimeDirectory();
// $TMPDIR when it is absolute, else /tmp.
std::filesystem::path tempDirectory();

} // namespace platform
