#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// XDG desktop entries (".desktop" files): what the system writes where a shell link would go, on
// the desktop and in the applications menu. The files are valid for desktop-file-validate.
namespace platform {

struct DesktopEntry {
    std::string name;                 // Name=, the title shown
    std::string comment;              // Comment=, left out when empty
    std::vector<std::string> command; // the program and its arguments, each taken literally
    std::string icon;                 // Icon=, a theme name or absolute path; left out when empty
    bool terminal = false;            // Terminal=, for commands that talk to the user
};

// Raised for a value that no desktop entry can carry: text that is not UTF-8, an empty name or
// command, a program that is neither absolute nor a plain name.
class DesktopEntryError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The Exec= value for `command` as it stands in the file: an argument that holds a reserved
// character is put in double quotes with '"', '`', '$' and '\' escaped by a backslash, every '%'
// is doubled, and the whole value then gets the escapes of a string value ("\\", "\n", "\t", "\r").
std::string desktopExecValue(const std::vector<std::string>& command);

// The whole file: a [Desktop Entry] group of Type=Application.
std::string desktopEntryText(const DesktopEntry& entry);

// Writes the entry to `file` (its folder created when missing), replacing an older one at once.
// Throws DesktopEntryError for a value it cannot carry, platform::SystemError when the file
// cannot be written.
void writeDesktopEntry(const DesktopEntry& entry, const std::filesystem::path& file);

} // namespace platform
