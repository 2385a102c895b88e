#pragma once

#include <string>
#include <vector>

// The menu and desktop shortcuts of the setup actions, as XDG desktop entries.
namespace rigging {

// The folder of the applications menu that holds the shortcuts.
inline constexpr const wchar_t* MENU_FOLDER_NAME = L"Chronodex";

// The theme icon of Chronodex's programs, installed in the hicolor theme.
inline constexpr const char* PROGRAM_ICON = "chronodex";

// The file names of the shortcuts the actions make and remove.
inline constexpr const char* PROGRAM_SHORTCUT = "Chronodex.desktop";
inline constexpr const char* USER_GUIDE_SHORTCUT = "UserGuide.desktop";
inline constexpr const char* UNINSTALL_SHORTCUT = "Uninstall Chronodex.desktop";

// Writes a desktop entry at `linkPath` named `description` that starts `target` with
// `arguments` (a target that is a file but no program is opened with xdg-open instead), in a
// terminal when `inTerminal`, with the theme icon `icon` unless it is empty. An entry on the desktop is made executable, which desktops ask of
// a launcher they trust. Answers whether the entry was written; a failure is an ERROR line.
bool createShortcut(const std::wstring& target, const std::vector<std::wstring>& arguments,
                    const std::wstring& linkPath, const std::wstring& description, bool inTerminal = false, const std::string& icon = "");

} // namespace rigging
