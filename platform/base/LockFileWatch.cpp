/*
 * Runs a background thread that waits on an inotify descriptor watching the parent folder of each
 * lock file. It calls `changed` when an event names one of those files or when the event queue
 * overflowed. The constructor fills folders_ before it starts the thread and nothing changes it
 * afterward, so run reads it without a lock. The destructor signals stop_, whose descriptor the
 * thread polls beside inotify's, and then joins the thread.
 */
#include "platform/base/LockFileWatch.h"

#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t LOCK_FILE_EVENTS = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE;

} // namespace

LockFileWatch::LockFileWatch(const std::vector<std::filesystem::path>& lockFiles, std::function<void()> changed)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), changed_(std::move(changed))
{
    if (!inotify_.valid())
        throw SystemError("cannot watch the lock files", "", errno);
    // Starts as ENOENT so that an empty list still throws with a meaningful number.
    int lastError = ENOENT;
    for (const std::filesystem::path& file : lockFiles) {
        // Adding a watch on a folder that is already watched returns the same watch descriptor, so
        // files sharing a folder are grouped under one Folder.
        const int watch = ::inotify_add_watch(inotify_.get(), file.parent_path().c_str(), LOCK_FILE_EVENTS);
        if (watch < 0) {
            lastError = errno; // a folder that is not there holds no lock
            continue;
        }
        auto folder = std::find_if(folders_.begin(), folders_.end(), [watch](const Folder& f) { return f.watch == watch; });
        if (folder == folders_.end())
            folder = folders_.insert(folders_.end(), Folder{watch, {}});
        folder->names.push_back(file.filename().string());
    }
    if (folders_.empty())
        throw SystemError("cannot watch the lock files", lockFiles.empty() ? "" : lockFiles.front().string(), lastError);
    thread_ = std::thread([this] { run(); });
}

LockFileWatch::~LockFileWatch()
{
    stop_.give();
    thread_.join();
}

bool LockFileWatch::concernsALockFile(int watch, const std::string& name) const
{
    for (const Folder& folder : folders_) {
        if (folder.watch == watch)
            return std::find(folder.names.begin(), folder.names.end(), name) != folder.names.end();
    }
    return false;
}

void LockFileWatch::run()
{
    alignas(inotify_event) char buffer[4096]; // holds at least one event of any name
    for (;;) {
        pollfd descriptors[2] = {{inotify_.get(), POLLIN, 0}, {stop_.descriptor(), POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A stop request wins over pending events, which are then dropped.
        if (descriptors[1].revents != 0)
            return;
        bool concerned = false;
        // The queue overflowing also says that something may have changed.
        for (;;) {
            // The descriptor is non-blocking, so this loop drains the whole queue until read fails
            // with EAGAIN; a burst of events thus makes a single call to `changed`.
            const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events with no name concern the watched folder itself and count only when they
                // report an overflow.
                concerned = concerned || (event->mask & IN_Q_OVERFLOW) != 0
                    || (event->len > 0 && concernsALockFile(event->wd, event->name));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (concerned)
            changed_();
    }
}

} // namespace platform
