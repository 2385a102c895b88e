#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace platform::dbus {

// The ids a notification service gave to the notices it shows, by the caller's key, with the
// unique bus name of the service that gave them: an id names a notice of that service only.
struct ShownNoticeIds {
    std::string server;
    std::map<std::string, std::uint32_t> ids;
};

// Keeps ShownNoticeIds in a small file, so that the next process that shows notices on the same
// bus replaces those an earlier one left on screen. The file is this user's, in the runtime
// folder and named after the bus (unique names are reused on another bus).
class ShownNoticeIdFile {
public:
    explicit ShownNoticeIdFile(std::filesystem::path file) : file_(std::move(file)) {}

    // "<runtime folder>/chronodex-notices-<uid>-<bus id>".
    static std::filesystem::path forBus(const std::string& busId);

    // Nothing when the file is missing, not this user's regular file, or not readable as written.
    ShownNoticeIds read() const;
    // Replaces the file atomically; removes it when no id is left. Throws platform::SystemError.
    void write(const ShownNoticeIds& shown) const;

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace platform::dbus
