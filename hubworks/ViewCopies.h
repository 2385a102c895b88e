#pragma once

#include <chrono>
#include <string>

namespace hubworks {

// The copies of past versions written for `view`: one new subfolder per call in a folder of
// the user's own (PathUtil::getViewCopiesDirectory, made 0700), where the main window expects
// them. Copies older than `maxAge` go at start and whenever a new one is made; all of them go
// when the server ends normally.
class ViewCopies {
public:
    explicit ViewCopies(std::chrono::seconds maxAge = std::chrono::hours(24));

    // The folder of all copies ("/home/ann/.cache/Chronodex/views"); empty without a home.
    const std::string& folder() const { return folder_; }
    // A new empty subfolder for one copy. Throws platform::SystemError.
    std::string newFolder();
    // Removes the copies older than the maximum age, or all of them.
    void removeExpired() const;
    void removeAll() const;

private:
    void removeModifiedBefore(std::chrono::system_clock::time_point limit) const;

    std::string folder_;
    std::chrono::seconds maxAge_;
};

} // namespace hubworks
