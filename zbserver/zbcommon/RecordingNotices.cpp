#include "zbcommon/RecordingNotices.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/NameOwner.h"
#include "platform/dbus/NameOwnerWatch.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNoticeText.h"
#include "zbcommon/TrayIconDelegate.h"

#include <algorithm>
#include <exception>

namespace {

const wchar_t* const source = L"RecordingNotices";

// Whether `path` is `folder` or inside it.
bool isSameOrBelow(const std::wstring& path, const std::wstring& folder)
{
    if (path == folder || folder == L"/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'/';
}

bool trayRunsOnTheBus()
{
    bool owned = false;
    return platform::succeeded(platform::dbus::isNameOwned(std::string(COM_CLASS_ComTray.busName), owned)) && owned;
}

} // namespace

RecordingNotices::RecordingNotices() : RecordingNotices(Options{}) {}

RecordingNotices::RecordingNotices(Options options) : options_(std::move(options)) {}

RecordingNotices::~RecordingNotices()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    trayWatch_.reset();
}

std::wstring RecordingNotices::stoppedText(const std::wstring& folder, const std::wstring& problem,
                                           const std::wstring& remedy)
{
    return RecordingNoticeText::stopped(folder, problem, remedy);
}

std::wstring RecordingNotices::recordingAgainText(const std::wstring& folder)
{
    return RecordingNoticeText::recordingAgain(folder);
}

void RecordingNotices::stopped(RecordingStop why, const std::wstring& folder, const std::wstring& problem,
                               const std::wstring& remedy)
{
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.now();
        const auto due = why == RecordingStop::CatchUpFailing ? now + options_.graceForRetried : now;
        if (!stops_.emplace(Key(why, folder), Stop{problem, due}).second)
            return;
        queueLocked({stoppedText(folder, problem, remedy), now, due, why, folder, true});
    }
    wake_.notify_all();
}

void RecordingNotices::recordingAgain(RecordingStop why, const std::wstring& folder)
{
    {
        std::lock_guard lock(mutex_);
        if (stops_.erase(Key(why, folder)) == 0)
            return;
        // A user who never heard of the stop needs no word that it is over.
        if (dropUndelivered(Key(why, folder)))
            return;
        const auto now = options_.now();
        queueLocked({recordingAgainText(folder), now, now, why, folder, false});
    }
    wake_.notify_all();
}

std::wstring RecordingNotices::noLongerTrackedText(const std::wstring& folder)
{
    return RecordingNoticeText::noLongerTracked(folder);
}

void RecordingNotices::forget(RecordingStop why, const std::wstring& folder)
{
    {
        std::lock_guard lock(mutex_);
        if (stops_.erase(Key(why, folder)) == 0 || dropUndelivered(Key(why, folder)))
            return;
        // The folder's one notice stays while another reason still stops it.
        if (std::any_of(stops_.begin(), stops_.end(), [&folder](const auto& stop) { return stop.first.second == folder; }))
            return;
        // "Recorded again" would be untrue, and a stop left on screen would stay for good.
        const auto now = options_.now();
        queueLocked({noLongerTrackedText(folder), now, now, why, folder, false});
    }
    wake_.notify_all();
}

std::optional<std::wstring> RecordingNotices::stopOf(const std::wstring& path) const
{
    std::lock_guard lock(mutex_);
    const auto now = options_.now();
    for (const auto& [key, stop] : stops_) {
        if (now >= stop.counts && stopConcerns(key.second, path))
            return stop.problem;
    }
    return std::nullopt;
}

std::vector<RecordingNotices::CurrentStop> RecordingNotices::currentStops() const
{
    std::lock_guard lock(mutex_);
    const auto now = options_.now();
    std::vector<CurrentStop> stops;
    for (const auto& [key, stop] : stops_) {
        if (now >= stop.counts)
            stops.push_back({key.second, stop.problem});
    }
    return stops;
}

bool RecordingNotices::stopConcerns(const std::wstring& folder, const std::wstring& path)
{
    return folder.empty() || isSameOrBelow(path, folder) || isSameOrBelow(folder, path);
}

bool RecordingNotices::dropUndelivered(const Key& key)
{
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&key](const Notice& notice) {
        return notice.stop && notice.why == key.first && notice.folder == key.second;
    });
    if (found == pending_.end())
        return false;
    pending_.erase(found);
    return true;
}

void RecordingNotices::queueLocked(Notice notice)
{
    pending_.push_back(std::move(notice));
    ++wakeups_;
    startDeliveryLocked();
}

void RecordingNotices::trayStarted()
{
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    wake_.notify_all();
}

// The thread starts with the first notice: a program that never stops recording never has one.
void RecordingNotices::startDeliveryLocked()
{
    if (!thread_.joinable() && !stopping_)
        thread_ = std::thread([this] { deliverAll(); });
}

void RecordingNotices::followTray()
{
    try {
        trayWatch_ = std::make_unique<platform::dbus::NameOwnerWatch>(std::string(COM_CLASS_ComTray.busName),
                                                                      [this](bool owned) {
                                                                          if (owned)
                                                                              trayStarted();
                                                                      });
    } catch (const std::exception& error) {
        // Without a bus there is no tray to tell either.
        Logger::getInstance()->infof(source, L"Cannot follow the tray on the bus; notices wait for the next one: %S",
                                     error.what());
    }
}

// The oldest notice that is due and not yet too old to tell, taken off the queue.
std::optional<RecordingNotices::Notice> RecordingNotices::nextNoticeLocked()
{
    const auto now = options_.now();
    for (auto notice = pending_.begin(); notice != pending_.end();) {
        if (now - notice->queued > options_.keepFor) {
            notice = pending_.erase(notice);
        } else if (notice->due > now) {
            ++notice;
        } else {
            Notice taken = std::move(*notice);
            pending_.erase(notice);
            return taken;
        }
    }
    return std::nullopt;
}

bool RecordingNotices::hasDueNoticeLocked() const
{
    const auto now = options_.now();
    return std::any_of(pending_.begin(), pending_.end(), [now](const Notice& notice) { return notice.due <= now; });
}

std::optional<std::chrono::steady_clock::duration> RecordingNotices::untilNextDueLocked() const
{
    std::optional<std::chrono::steady_clock::duration> wait;
    const auto now = options_.now();
    for (const Notice& notice : pending_)
        if (notice.due > now && (!wait || notice.due - now < *wait))
            wait = notice.due - now;
    return wait;
}

void RecordingNotices::deliverAll()
{
    // The delegate belongs to this thread, as every delegate belongs to the thread that uses it.
    TrayIconDelegate tray;
    const Deliver deliver = options_.deliver ? options_.deliver
                                             : Deliver([&tray](const std::wstring& text) { return tray.tryShowInfo(text); });
    const auto trayRuns = options_.trayRuns ? options_.trayRuns : std::function<bool()>(trayRunsOnTheBus);
    if (!options_.trayRuns)
        followTray();

    std::unique_lock lock(mutex_);
    // The wake-up count when the tray was last missed: nothing to do before the next wake-up.
    bool trayMissed = false;
    std::uint64_t missedAt = 0;
    std::uint64_t seen = wakeups_;
    for (;;) {
        const auto deliverable = [&] { return hasDueNoticeLocked() && (!trayMissed || missedAt != wakeups_); };
        // Every wake-up counts, not only one that makes a notice deliverable: a notice that came
        // in its grace meanwhile sets how long to wait next.
        const auto wokenUp = [&] { return stopping_ || wakeups_ != seen || deliverable(); };
        // A notice in its grace comes due without a wake-up.
        if (const auto untilDue = untilNextDueLocked())
            wake_.wait_for(lock, *untilDue, wokenUp);
        else
            wake_.wait(lock, wokenUp);
        seen = wakeups_;
        if (stopping_)
            return;
        if (!deliverable())
            continue;
        const std::uint64_t looked = wakeups_;
        lock.unlock();
        const bool runs = trayRuns();
        lock.lock();
        trayMissed = !runs;
        missedAt = looked;
        if (!runs)
            continue;
        while (!stopping_) {
            std::optional<Notice> notice = nextNoticeLocked();
            if (!notice)
                break;
            lock.unlock();
            const bool delivered = deliver(notice->text);
            lock.lock();
            if (!delivered) {
                pending_.push_front(std::move(*notice));
                trayMissed = true;
                break;
            }
        }
    }
}
