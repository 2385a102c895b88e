#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chxtest {

// Gives a test a home of its own: HOME, the XDG folders and TMPDIR point into a fresh
// temporary folder, TZ and the locale are pinned. Everything is restored and removed
// when the object goes out of scope.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path configHome() const { return root_ / "home/.config"; }
    std::filesystem::path dataHome() const { return root_ / "home/.local/share"; }
    std::filesystem::path cacheHome() const { return root_ / "home/.cache"; }
    std::filesystem::path runtimeDir() const { return root_ / "run"; }
    std::filesystem::path tempDir() const { return root_ / "tmp"; }

    // Sets an environment variable for the life of this object.
    void setVariable(const std::string& name, const std::string& value);

    // Writes a whole file, creating its folders.
    static void writeFile(const std::filesystem::path& path, const std::string& content);
    static std::string readFile(const std::filesystem::path& path);
    // Every folder, file and link below `root`, sorted: what a test compares to see that
    // nothing went.
    static std::vector<std::filesystem::path> pathsUnder(const std::filesystem::path& root);

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace chxtest
