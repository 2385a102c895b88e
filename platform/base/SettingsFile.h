#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

// The per-user settings ("the registry key"): $XDG_CONFIG_HOME/Quarnel/Chronodex.conf, one
// "name=value" line per value, UTF-8.
std::filesystem::path settingsFilePath();

// A read-only view of the settings file. The key "exists" when the file exists and can be read;
// a value is unreadable when its line is missing or, for a number, not a decimal 32-bit integer.
class SettingsKey {
public:
    // The key, or nothing when the file is missing or cannot be read.
    static std::optional<SettingsKey> open(const std::filesystem::path& file = settingsFilePath());

    std::optional<std::string> readText(const std::string& name) const;
    std::optional<std::int32_t> readNumber(const std::string& name) const;

private:
    std::map<std::string, std::string> values_;
};

// Writers replace the file atomically (temporary file in the same folder, then rename) and keep
// every other line as it was. They create the folder and the file when needed and throw
// platform::SystemError when they cannot.
void writeSettingText(const std::string& name, const std::string& value,
                      const std::filesystem::path& file = settingsFilePath());
void writeSettingNumber(const std::string& name, std::int32_t value,
                        const std::filesystem::path& file = settingsFilePath());
// Removes every line of `name`; a missing file or value is left as it is.
void removeSetting(const std::string& name, const std::filesystem::path& file = settingsFilePath());

// Parses a decimal 32-bit integer with an optional sign and nothing else around it.
std::optional<std::int32_t> parseDecimalInt32(const std::string& text);

} // namespace platform
