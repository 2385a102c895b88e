#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace pathbadge {

// What the module keeps per folder, for the folders used most recently: using a folder's entry
// makes it the newest, and making one beyond the capacity drops the least recently used. The
// file manager asks again about the items of a folder it shows again, so a dropped folder costs
// one more question, never a wrong answer.
template <typename Entry>
class RecentFolders {
public:
    explicit RecentFolders(std::size_t capacity)
        : capacity_(capacity == 0 ? 1 : capacity)
    {
    }

    // The folder's entry, made empty when there is none; the folder becomes the newest.
    Entry& use(const std::wstring& folder)
    {
        const auto found = index_.find(folder);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return found->second->second;
        }
        order_.emplace_front(folder, Entry());
        index_.emplace(folder, order_.begin());
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return order_.front().second;
    }

    // The folder's entry, or null; the folder becomes the newest.
    Entry* find(const std::wstring& folder)
    {
        const auto found = index_.find(folder);
        if (found == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->second;
    }

    template <typename Visitor>
    void forEach(Visitor&& visit) const
    {
        for (const auto& [folder, entry] : order_)
            visit(folder, entry);
    }

    std::size_t size() const { return order_.size(); }
    void clear()
    {
        index_.clear();
        order_.clear();
    }

private:
    std::size_t capacity_;
    // Newest first.
    std::list<std::pair<std::wstring, Entry>> order_;
    std::unordered_map<std::wstring, typename std::list<std::pair<std::wstring, Entry>>::iterator> index_;
};

// The folder of a path as the file manager gives it (absolute, no trailing "/").
std::wstring folderOf(const std::wstring& path);

} // namespace pathbadge
