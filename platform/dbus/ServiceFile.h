#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The D-Bus service files that let the session bus start a server on its first call: what
// "RegServer" writes and "UnregServer" removes.
namespace platform::dbus {

// Where the session bus of the user looks for them: $XDG_DATA_HOME/dbus-1/services.
std::filesystem::path userServiceDirectory();

struct ServiceFileEntry {
    std::string busName;
    std::filesystem::path executable;  // absolute
    std::vector<std::string> arguments{"-Embedding"};
    std::string systemdService;  // the systemd user unit the bus starts instead, if any
};

// The file's text: [D-BUS Service], Name=, Exec= (each word quoted as the bus reads it) and,
// when given, SystemdService=.
std::string serviceFileText(const ServiceFileEntry& entry);

// Writes "<busName>.service" into `directory` (created when missing), replacing an older file
// at once. Throws platform::SystemError when the file cannot be written.
void writeServiceFile(const ServiceFileEntry& entry, const std::filesystem::path& directory = userServiceDirectory());

// Removes "<busName>.service"; answers whether there was one. Throws platform::SystemError when
// an existing file cannot be removed.
bool removeServiceFile(const std::string& busName, const std::filesystem::path& directory = userServiceDirectory());

} // namespace platform::dbus
