/*
 * Plays a file manager's folder view for host tests. Each path gets a test file info registered
 * with ModuleHost, and the view asks the info provider about one file at a time from GLib idle
 * callbacks. A file the provider invalidates is queued again. An answer that comes later is held
 * in inProgress_ until onComplete sees its handle, and a completion with any other handle counts
 * as stray. The longest wall and thread CPU time of an update call is kept, and StallMeter
 * measures the longest gap between main-loop ticks.
 */
#include "FolderView.h"

#include "ModuleHost.h"
#include "TestFileInfo.h"

#include <time.h>

namespace chxtest {

namespace {

// CPU time of the calling thread only, so time spent blocked or in other threads does not count;
// nanoseconds are cut down to whole microseconds.
std::chrono::microseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::microseconds(now.tv_nsec / 1000);
}

} // namespace

FolderView::FolderView(NautilusInfoProvider* provider, const std::vector<std::filesystem::path>& paths)
    : provider_(provider)
{
    for (const auto& path : paths) {
        NautilusFileInfo* file = newTestFileInfo(path);
        files_[path] = file;
        ModuleHost::registerShown(path, file);
        // There is no check for duplicates: a file invalidated twice before it is asked is queued,
        // and asked, twice.
        setInvalidationHandler(file, [this, file] {
            // The file manager drops the extension's emblems and asks again.
            clearEmblems(file);
            queue_.push_back(file);
            scheduleNext();
        });
    }
}

FolderView::~FolderView()
{
    // Removing the pending idle source first keeps onIdle from running on a destroyed view.
    if (idle_ != 0)
        g_source_remove(idle_);
    for (auto& [path, file] : files_) {
        ModuleHost::registerShown(path, nullptr);
        setInvalidationHandler(file, {});
        g_object_unref(file);
    }
}

void FolderView::open()
{
    for (auto& [path, file] : files_)
        queue_.push_back(file);
    scheduleNext();
}

bool FolderView::settled() const
{
    return queue_.empty() && inProgress_ == nullptr;
}

void FolderView::cancelInProgress()
{
    if (inProgress_ == nullptr)
        return;
    // Once inProgress_ is cleared the next file can be asked. A later completion for the cancelled
    // handle no longer matches and counts as stray.
    cancelled_.insert(inProgress_);
    nautilus_info_provider_cancel_update(provider_, inProgress_);
    inProgress_ = nullptr;
    scheduleNext();
}

std::vector<std::string> FolderView::emblemsOf(const std::filesystem::path& path) const
{
    return chxtest::emblemsOf(files_.at(path));
}

int FolderView::invalidationsOf(const std::filesystem::path& path) const
{
    return chxtest::invalidationsOf(files_.at(path));
}

// At most one idle source is pending; a nonzero idle_ means one is already queued.
void FolderView::scheduleNext()
{
    if (idle_ == 0)
        idle_ = g_idle_add(&FolderView::onIdle, this);
}

gboolean FolderView::onIdle(gpointer self)
{
    auto* view = static_cast<FolderView*>(self);
    // Cleared before askNext, so the scheduleNext inside askNext can add a new source.
    view->idle_ = 0;
    view->askNext();
    return G_SOURCE_REMOVE;
}

void FolderView::askNext()
{
    // Only one update is outstanding at a time; files wait in queue_ until it completes.
    if (inProgress_ != nullptr || queue_.empty())
        return;
    NautilusFileInfo* file = queue_.front();
    queue_.pop_front();
    GClosure* complete = g_cclosure_new(G_CALLBACK(&FolderView::onComplete), this, nullptr);
    g_closure_set_marshal(complete, g_cclosure_marshal_generic);
    NautilusOperationHandle* handle = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const auto cpuStart = threadCpuTime();
    // Both clocks bracket just this call, so the maxima show how long the provider held the main
    // loop before answering or deferring.
    const NautilusOperationResult result = nautilus_info_provider_update_file_info(provider_, file, complete, &handle);
    longestUpdateCallCpu_ = std::max(longestUpdateCallCpu_, threadCpuTime() - cpuStart);
    longestUpdateCall_ = std::max(longestUpdateCall_, std::chrono::duration_cast<std::chrono::microseconds>(
                                                          std::chrono::steady_clock::now() - start));
    g_closure_unref(complete);
    // IN_PROGRESS means the answer comes later through onComplete; any other result counts as
    // completed right away.
    if (result == NAUTILUS_OPERATION_IN_PROGRESS) {
        inProgress_ = handle;
        ++answeredLater_;
    } else
        ++completions_;
    scheduleNext();
}

void FolderView::onComplete(NautilusInfoProvider*, NautilusOperationHandle* handle, NautilusOperationResult,
                            gpointer self)
{
    auto* view = static_cast<FolderView*>(self);
    if (handle == nullptr || handle != view->inProgress_) {
        ++view->strayCompletions_;
        return;
    }
    view->inProgress_ = nullptr;
    ++view->completions_;
    view->scheduleNext();
}

bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // A tick keeps the loop turning while nothing else is due.
    const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(tick);
    return held;
}

StallMeter::StallMeter()
{
    restart();
    timer_ = g_timeout_add(1, &StallMeter::onTick, this);
}

StallMeter::~StallMeter()
{
    g_source_remove(timer_);
}

void StallMeter::restart()
{
    last_ = std::chrono::steady_clock::now();
    longest_ = std::chrono::microseconds(0);
}

// The gap since the previous tick is how long the main loop was busy. With a 1 ms timer, a gap of
// 50 ms means about 49 ms of stall.
gboolean StallMeter::onTick(gpointer self)
{
    auto* meter = static_cast<StallMeter*>(self);
    const auto now = std::chrono::steady_clock::now();
    meter->longest_ = std::max(meter->longest_, std::chrono::duration_cast<std::chrono::microseconds>(now - meter->last_));
    meter->last_ = now;
    return G_SOURCE_CONTINUE;
}

} // namespace chxtest
