/*
 * Builds a private temporary tree, points the home, XDG and temporary-folder variables into it,
 * and pins the time zone and locale. The destructor undoes all of this. setVariable records each
 * variable's value before its first change in saved_, and the destructor writes those values back
 * or unsets the variables that were absent.
 */
#include "TestEnvironment.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace chxtest {

namespace fs = std::filesystem;

TestEnvironment::TestEnvironment()
{
    const char* base = std::getenv("TMPDIR");
    // An empty or unset TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX in place.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chxtest-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    root_ = pattern;
    for (const auto& dir : {home(), configHome(), dataHome(), runtimeDir(), tempDir()})
        fs::create_directories(dir);
    // Only the owner may use the runtime folder (mode 0700).
    fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);

    setVariable("HOME", home());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_CACHE_HOME", cacheHome());
    setVariable("XDG_RUNTIME_DIR", runtimeDir());
    setVariable("TMPDIR", tempDir());
    setVariable("TZ", "UTC");
    setVariable("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
}

TestEnvironment::~TestEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    tzset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TestEnvironment::setVariable(const std::string& name, const std::string& value)
{
    // Only the first change is saved, so the destructor brings back the value from before this
    // object, however often a name was set.
    if (!saved_.contains(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
    // tzset makes the C library's time conversions use the new zone.
    if (name == "TZ")
        tzset();
}

void TestEnvironment::writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string TestEnvironment::readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<fs::path> TestEnvironment::pathsUnder(const fs::path& root)
{
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    // The list is sorted so that two listings compare equal whatever order the directory walk
    // returns.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace chxtest
