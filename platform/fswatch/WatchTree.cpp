/*
 * Keeps three structures in step: folders_ maps each watch to its Folder, byName_ finds a watch
 * from its parent's watch and its own name, and tops_ lists the folders without a watched parent.
 * place is the one way to set a folder's parent or name, and it relinks all three. Full paths are
 * rebuilt by walking parent links up, and findPath walks down from a top folder's full path.
 */
#include "platform/fswatch/WatchTree.h"

#include <algorithm>
#include <functional>

namespace platform {

// Adds a separator unless the folder already ends in one: ("/", "a") gives "/a", and ("/home",
// "a") gives "/home/a".
std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// "/a/b" gives "/a", and "/a" gives "/"; "/" or a name without "/" gives empty, which ends
// findPath's upward loop.
std::string parentPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return path.size() > 1 ? "/" : std::string();
    return path.substr(0, slash);
}

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::size_t WatchTree::KeyHash::operator()(const Key& key) const noexcept
{
    return std::hash<std::string_view>()(key.name) * 31 + static_cast<std::size_t>(key.parent);
}

WatchTree::Folder* WatchTree::find(int wd)
{
    const auto it = folders_.find(wd);
    return it == folders_.end() ? nullptr : &it->second;
}

const WatchTree::Folder* WatchTree::find(int wd) const
{
    const auto it = folders_.find(wd);
    return it == folders_.end() ? nullptr : &it->second;
}

int WatchTree::findChild(int parent, std::string_view name) const
{
    const auto it = byName_.find(Key{parent, name});
    return it == byName_.end() ? none : it->second;
}

int WatchTree::findPath(const std::string& path) const
{
    // Find the top folder that holds the path, then walk down by name.
    for (std::string prefix = path; !prefix.empty(); prefix = parentPath(prefix)) {
        // A top folder's key is (none, its full path), so each prefix is looked up whole.
        int wd = findChild(none, prefix);
        if (wd == none)
            continue;
        std::string_view rest = std::string_view(path).substr(prefix.size());
        // One unwatched component makes the result none, and no shorter prefix is tried. Example:
        // with top "/home/u" and its child "src", "/home/u/src" resolves in one step.
        while (wd != none && !rest.empty()) {
            rest.remove_prefix(rest.front() == '/' ? 1 : 0);
            const auto slash = rest.find('/');
            wd = findChild(wd, rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        return wd;
    }
    return none;
}

std::string WatchTree::pathOf(int wd) const
{
    std::vector<const std::string*> names;
    // Stops at the top folder, or at a parent that is no longer known.
    for (const Folder* folder = find(wd); folder; folder = find(folder->parent)) {
        names.push_back(&folder->name);
        if (folder->parent == none)
            break;
    }
    if (names.empty())
        return {};
    std::string path = *names.back();
    for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
        if (path.back() != '/')
            path += '/';
        path += **it;
    }
    return path;
}

void WatchTree::unlink(int wd, Folder& folder)
{
    byName_.erase(Key{folder.parent, folder.name});
    if (folder.parent == none)
        tops_.erase(std::find(tops_.begin(), tops_.end(), wd));
    if (Folder* parent = find(folder.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), wd));
    }
}

void WatchTree::link(int wd, Folder& folder)
{
    byName_[Key{folder.parent, folder.name}] = wd;
    if (folder.parent == none)
        tops_.push_back(wd);
    if (Folder* parent = find(folder.parent))
        parent->children.push_back(wd);
}

WatchTree::Folder& WatchTree::place(int wd, int parent, std::string name)
{
    auto [it, added] = folders_.try_emplace(wd);
    Folder& folder = it->second;
    if (!added) {
        if (folder.parent == parent && folder.name == name)
            return folder;
        // Unlinks before the fields change, because byName_'s key views the old name and must be
        // erased while that name still holds.
        unlink(wd, folder);
    }
    folder.parent = parent;
    folder.name = std::move(name);
    link(wd, folder);
    return folder;
}

void WatchTree::erase(int wd)
{
    Folder* folder = find(wd);
    if (!folder)
        return;
    if (!folder->children.empty()) {
        const std::string path = pathOf(wd);
        // Iterates a copy, since place unlinks each child from this very vector.
        for (int child : std::vector<int>(folder->children)) {
            Folder& orphan = *find(child);
            place(child, none, joinPath(path, orphan.name));
        }
    }
    // Unlinks before the map erase, because the byName_ key views the name stored in this node.
    unlink(wd, *folder);
    folders_.erase(wd);
}

std::vector<int> WatchTree::subtree(int wd) const
{
    std::vector<int> result;
    if (!find(wd))
        return result;
    result.push_back(wd);
    // Uses an index, not iterators, because inserting into result invalidates them; result grows
    // as a breadth-first queue.
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto& children = find(result[i])->children;
        result.insert(result.end(), children.begin(), children.end());
    }
    return result;
}

std::vector<int> WatchTree::topsBelow(const std::string& path) const
{
    std::vector<int> result;
    for (int wd : tops_) {
        if (parentPath(find(wd)->name) == path)
            result.push_back(wd);
    }
    return result;
}

} // namespace platform
