#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The watched folders of one inotify instance, keyed by watch descriptor. Each folder stores its
// own name and its parent's watch, not its full path, so that moving a folder with a large subtree
// costs one update and 100,000 folders stay cheap. A folder whose parent is not watched is a top
// folder; its name is its full path.
class WatchTree {
public:
    static constexpr int none = -1;

    struct Folder {
        int parent = none;
        std::string name;
        std::vector<int> children;
        bool recursive = false; // folders created below it are watched too
    };

    Folder* find(int wd);
    const Folder* find(int wd) const;
    int findChild(int parent, std::string_view name) const;
    int findPath(const std::string& path) const;
    std::string pathOf(int wd) const;

    // Adds folder `wd`, or moves it, below `parent` (none: as a top folder with its full path).
    Folder& place(int wd, int parent, std::string name);
    // Forgets folder `wd`; its remaining children become top folders.
    void erase(int wd);
    // `wd` and every folder below it, each after its parent.
    std::vector<int> subtree(int wd) const;
    // Top folders whose parent folder is `path`.
    std::vector<int> topsBelow(const std::string& path) const;

    std::size_t size() const { return folders_.size(); }
    bool empty() const { return folders_.empty(); }

private:
    struct Key {
        int parent;
        std::string_view name; // views the folder's own name, which stays put in its map node
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    void unlink(int wd, Folder& folder);
    void link(int wd, Folder& folder);

    std::unordered_map<int, Folder> folders_;
    std::unordered_map<Key, int, KeyHash> byName_;
    std::vector<int> tops_;
};

// Path helpers for absolute POSIX paths.
std::string joinPath(const std::string& folder, std::string_view name);
std::string parentPath(const std::string& path);
std::string_view baseName(std::string_view path);

} // namespace platform
