#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

// How many log lines of one kind each folder may write: at most `linesPerWindow` within
// `window`. The lines left out are counted and told with the folder's next line written, so that
// a folder churning bad names fills neither the log nor the memory.
class FolderLineLimit {
public:
    using Clock = std::chrono::steady_clock;
    struct Options {
        std::size_t linesPerWindow = 5;
        std::chrono::seconds window{60};
        // Beyond this many folders, those whose window has ended are forgotten.
        std::size_t foldersKept = 256;
    };

    FolderLineLimit() : FolderLineLimit(Options{}) {}
    explicit FolderLineLimit(Options options) : options_(options) {}

    // Whether a line about `folder` may be written at `now`. When it may, `leftOut` is how many
    // of the folder's lines were left out since its last line written.
    bool allow(const std::string& folder, Clock::time_point now, std::size_t& leftOut);

private:
    struct Window {
        Clock::time_point start;
        std::size_t written = 0;
        std::size_t leftOut = 0;
    };

    void forgetEndedWindows(Clock::time_point now);

    Options options_;
    std::unordered_map<std::string, Window> windows_;
};
