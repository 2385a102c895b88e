/*
 * Resolves per-user directories following the XDG base-directory rules. An environment variable
 * counts only when it holds an absolute path; otherwise a default under the home directory is
 * used, and the home comes from HOME or else the password database. Functions built on the home
 * directory return an empty path when no home is found, instead of a relative one.
 * runtimeDirectory falls back to tempDirectory, which falls back to /tmp. desktopDirectory reads
 * user-dirs.dirs under configHome.
 */
#include "platform/base/XdgDirectories.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset, empty or relative value is treated as absent, so the caller's default applies.
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

fs::path homeOfPasswordEntry()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit, and 16384 bytes are used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result
        || !result->pw_dir)
        return {};
    return fs::path(result->pw_dir);
}

// Reads a value of user-dirs.dirs: "$HOME/rest" or "/absolute", in double quotes.
std::optional<fs::path> userDirectory(const std::string& name)
{
    std::ifstream in(configHome() / "user-dirs.dirs");
    const std::string prefix = name + "=";
    std::optional<fs::path> found;
    for (std::string line; std::getline(in, line);) {
        // Only lines that begin with "NAME=" count. Because later matches overwrite found, the
        // last valid line wins.
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // "$HOME" must stand alone or be followed by '/'. A value such as "$HOMEX/y" is not
        // expanded, and since it does not start with '/' it is skipped.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            const fs::path home = homeDirectory();
            if (home.empty())
                continue;
            // For "$HOME/Desktop" the rest is "Desktop"; "$HOME" or "$HOME/" leaves the rest
            // empty, which gives the home itself.
            const std::string rest = value.size() > 6 ? value.substr(6) : std::string();
            found = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            found = fs::path(value);
        }
    }
    return found;
}

} // namespace

fs::path homeDirectory()
{
    // An empty HOME counts as unset, so the password entry is consulted instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    return homeOfPasswordEntry();
}

fs::path dataHome()
{
    if (auto value = absoluteVariable("XDG_DATA_HOME"))
        return *value;
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / ".local/share";
}

fs::path configHome()
{
    if (auto value = absoluteVariable("XDG_CONFIG_HOME"))
        return *value;
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / ".config";
}

fs::path cacheHome()
{
    if (auto value = absoluteVariable("XDG_CACHE_HOME"))
        return *value;
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / ".cache";
}

fs::path desktopDirectory()
{
    if (auto value = userDirectory("XDG_DESKTOP_DIR"))
        return *value;
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / "Desktop";
}

fs::path programsMenuDirectory()
{
    const fs::path data = dataHome();
    return data.empty() ? fs::path() : data / "applications";
}

fs::path runtimeDirectory()
{
    if (auto value = absoluteVariable("XDG_RUNTIME_DIR"))
        return *value;
    // Without an absolute XDG_RUNTIME_DIR, lock files and other runtime files go to the temporary
    // directory.
    return tempDirectory();
}

fs::path tempDirectory()
{
    if (auto value = absoluteVariable("TMPDIR"))
        return *value;
    return fs::path("/tmp");
}

} // namespace platform
