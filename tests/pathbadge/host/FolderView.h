#pragma once

#include <nautilus-extension.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace chxtest {

// Shows files to an info provider the way the file manager shows a folder: one file at a time,
// the next only after the provider finished the one before (at once, or later through the
// completion closure, whose call the file manager takes up on the main loop). A file whose info
// is invalidated is asked again.
class FolderView {
public:
    FolderView(NautilusInfoProvider* provider, const std::vector<std::filesystem::path>& paths);
    ~FolderView();
    FolderView(const FolderView&) = delete;
    FolderView& operator=(const FolderView&) = delete;

    // Starts asking for every file.
    void open();
    // No file waits to be asked and none is in progress.
    bool settled() const;
    bool hasUpdateInProgress() const { return inProgress_ != nullptr; }
    // Cancels the update in progress, as the file manager does when it leaves the folder.
    void cancelInProgress();

    std::vector<std::string> emblemsOf(const std::filesystem::path& path) const;
    int invalidationsOf(const std::filesystem::path& path) const;
    // Completions that came for an update the view had cancelled or never started.
    int strayCompletions() const { return strayCompletions_; }
    int completions() const { return completions_; }
    // Updates the provider did not finish at once (it answered "in progress").
    int updatesAnsweredLater() const { return answeredLater_; }
    // The longest the provider kept the view waiting in one update_file_info call, in wall-clock
    // time and in the thread's own CPU time (which a loaded machine's scheduling leaves out).
    std::chrono::microseconds longestUpdateCall() const { return longestUpdateCall_; }
    std::chrono::microseconds longestUpdateCallCpu() const { return longestUpdateCallCpu_; }

private:
    static gboolean onIdle(gpointer self);
    static void onComplete(NautilusInfoProvider* provider, NautilusOperationHandle* handle,
                           NautilusOperationResult result, gpointer self);
    void scheduleNext();
    void askNext();

    NautilusInfoProvider* provider_;
    std::map<std::filesystem::path, NautilusFileInfo*> files_;
    std::deque<NautilusFileInfo*> queue_;
    NautilusOperationHandle* inProgress_ = nullptr;
    std::set<NautilusOperationHandle*> cancelled_;
    guint idle_ = 0;
    int strayCompletions_ = 0;
    int completions_ = 0;
    int answeredLater_ = 0;
    std::chrono::microseconds longestUpdateCall_{0};
    std::chrono::microseconds longestUpdateCallCpu_{0};
};

// Runs the default main context until the condition holds or the limit passes.
bool runMainLoopUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// Measures the longest time the main loop went without turning, from a 1 ms timer.
class StallMeter {
public:
    StallMeter();
    ~StallMeter();
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;
    std::chrono::microseconds longest() const { return longest_; }
    void restart();

private:
    static gboolean onTick(gpointer self);
    guint timer_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::chrono::microseconds longest_{0};
};

} // namespace chxtest
