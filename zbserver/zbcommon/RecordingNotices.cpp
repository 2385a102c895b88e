#include "zbcommon/RecordingNotices.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/NameOwner.h"
#include "platform/dbus/NameOwnerWatch.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNoticeText.h"
#include "zbcommon/TrayIconDelegate.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const wchar_t* const source = L"RecordingNotices";

// Whether `path` is `folder` or inside it.
bool isSameOrBelow(const std::wstring& path, const std::wstring& folder)
{
    if (path == folder || folder == L"/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'/';
}

// The unique bus name of the tray that runs now; empty when none does.
std::string trayOnTheBus()
{
    std::string owner;
    return platform::succeeded(platform::dbus::nameOwner(std::string(COM_CLASS_ComTray.busName), owner)) ? owner
                                                                                                         : std::string();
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
                               const std::wstring& remedy, std::function<void()> onceShown)
{
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.now();
        const auto due = why == RecordingStop::CatchUpFailing ? now + options_.graceForRetried : now;
        const std::wstring text = why == RecordingStop::DataFolderUnwritable
                                      ? RecordingNoticeText::dataFolderUnwritable(folder, problem, remedy)
                                  : why == RecordingStop::FileSystemUnseen ? RecordingNoticeText::recordedLate(folder, problem, remedy)
                                                                           : stoppedText(folder, problem, remedy);
        if (!stops_.emplace(Key(why, folder), Stop{problem, text, due, {}, false}).second)
            return;
        queueLocked({text, now, due, why, folder, true, std::move(onceShown)});
    }
    wake_.notify_all();
}

void RecordingNotices::stoppedAsToldBefore(RecordingStop why, const std::wstring& folder, const std::wstring& problem)
{
    std::lock_guard lock(mutex_);
    // Told to no tray of this run: a new tray is not told it again either. The user saw it, so
    // its end is told.
    stops_.emplace(Key(why, folder), Stop{problem, {}, options_.now(), {}, true});
}

void RecordingNotices::told(const std::wstring& richText, std::function<void()> onceShown)
{
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.now();
        queueLocked({richText, now, now, RecordingStop::UserCheckout, {}, false, std::move(onceShown)});
    }
    wake_.notify_all();
}

void RecordingNotices::recordingAgain(RecordingStop why, const std::wstring& folder)
{
    {
        std::lock_guard lock(mutex_);
        // A user who never heard of the stop needs no word that it is over. While another reason
        // still stops the folder, its stop stands in the cleared one's place.
        if (endStopLocked(Key(why, folder)) && !retellOtherStopLocked(folder)) {
            const auto now = options_.now();
            const std::wstring text = why == RecordingStop::DataFolderUnwritable
                                          ? RecordingNoticeText::dataFolderWritableAgain(folder)
                                          : recordingAgainText(folder);
            queueLocked({text, now, now, why, folder, false, {}});
        }
    }
    wake_.notify_all();
}

// Ends the stop of `key`, with its notice when that is still waiting; answers whether the tray
// was told of it.
bool RecordingNotices::endStopLocked(const Key& key)
{
    const auto stop = stops_.find(key);
    if (stop == stops_.end())
        return false;
    const bool told = !stop->second.toldTo.empty() || stop->second.toldEarlier;
    stops_.erase(stop);
    dropUndelivered(key);
    return told;
}

// Queues the stop of another reason of `folder` again, unless its notice still waits anyway.
// Answers whether another reason stops the folder.
bool RecordingNotices::retellOtherStopLocked(const std::wstring& folder)
{
    const auto other = std::find_if(stops_.begin(), stops_.end(), [&folder](const auto& stop) { return stop.first.second == folder; });
    if (other == stops_.end())
        return false;
    if (!other->second.toldTo.empty() && !isPendingLocked(other->first))
        queueAgainLocked(other->first, other->second);
    return true;
}

void RecordingNotices::queueAgainLocked(const Key& key, const Stop& stop)
{
    const auto now = options_.now();
    queueLocked({stop.text, now, now, key.first, key.second, true, {}});
}

std::wstring RecordingNotices::noLongerTrackedText(const std::wstring& folder)
{
    return RecordingNoticeText::noLongerTracked(folder);
}

void RecordingNotices::forget(RecordingStop why, const std::wstring& folder)
{
    {
        std::lock_guard lock(mutex_);
        if (!endStopLocked(Key(why, folder)))
            return;
        // The folder's one notice stays while another reason still stops it.
        if (std::any_of(stops_.begin(), stops_.end(), [&folder](const auto& stop) { return stop.first.second == folder; }))
            return;
        // "Recorded again" would be untrue, and a stop left on screen would stay for good.
        const auto now = options_.now();
        queueLocked({noLongerTrackedText(folder), now, now, why, folder, false, {}});
    }
    wake_.notify_all();
}

std::optional<std::wstring> RecordingNotices::stopOf(const std::wstring& path) const
{
    std::lock_guard lock(mutex_);
    const auto now = options_.now();
    for (const auto& [key, stop] : stops_) {
        if (stopsRecording(key.first) && now >= stop.counts && stopConcerns(key.second, path))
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
        if (stopsRecording(key.first) && now >= stop.counts)
            stops.push_back({key.second, stop.problem, key.first});
    }
    return stops;
}

bool RecordingNotices::stopsRecording(RecordingStop why)
{
    // Changes behind a FUSE or network mount are recorded too, by the folder's periodic catch-up.
    return why != RecordingStop::DataFolderUnwritable && why != RecordingStop::FileSystemUnseen;
}

bool RecordingNotices::stopConcerns(const std::wstring& folder, const std::wstring& jobFolder)
{
    return folder.empty() || isSameOrBelow(folder, jobFolder);
}

// Answers the tray it was told to before.
std::string RecordingNotices::markToldLocked(const Notice& notice, const std::string& tray)
{
    const auto stop = notice.stop ? stops_.find(Key(notice.why, notice.folder)) : stops_.end();
    if (stop == stops_.end())
        return {};
    return std::exchange(stop->second.toldTo, tray);
}

void RecordingNotices::dropUndelivered(const Key& key)
{
    if (const auto waiting = pendingStopOf(key); waiting != pending_.end())
        pending_.erase(waiting);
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
        trayStartedMeanwhile_ = true;
        ++wakeups_;
    }
    wake_.notify_all();
}

// A new tray knows nothing of the stops an earlier one was told: it is told every stop that
// still holds, once.
void RecordingNotices::retellStopsToNewTrayLocked(const std::string& tray)
{
    for (const auto& [key, stop] : stops_) {
        // The user's own checkout is told once, also across starts: it holds until the user
        // changes it, and a notice the user closed is not brought back.
        if (key.first == RecordingStop::UserCheckout)
            continue;
        if (!stop.toldTo.empty() && stop.toldTo != tray && !isPendingLocked(key))
            queueAgainLocked(key, stop);
    }
}

std::string RecordingNotices::currentTray() const
{
    return options_.currentTray ? options_.currentTray() : trayOnTheBus();
}

// The stop notice of `key` that waits to be told; the queue's end when none does.
std::deque<RecordingNotices::Notice>::iterator RecordingNotices::pendingStopOf(const Key& key)
{
    return std::find_if(pending_.begin(), pending_.end(), [&key](const Notice& notice) {
        return notice.stop && notice.why == key.first && notice.folder == key.second;
    });
}

bool RecordingNotices::isPendingLocked(const Key& key)
{
    return pendingStopOf(key) != pending_.end();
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
    TrayIconDelegate trayDelegate;
    const Deliver deliver = options_.deliver ? options_.deliver : Deliver([&trayDelegate](const std::wstring& text) {
        return trayDelegate.tryShowInfo(text);
    });
    if (!options_.currentTray)
        followTray();

    std::unique_lock lock(mutex_);
    // The wake-up count when the tray was last missed: nothing to do before the next wake-up.
    bool trayMissed = false;
    std::uint64_t missedAt = 0;
    std::uint64_t seen = wakeups_;
    for (;;) {
        const auto deliverable = [&] {
            return (hasDueNoticeLocked() || trayStartedMeanwhile_) && (!trayMissed || missedAt != wakeups_);
        };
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
        const std::string tray = currentTray();
        lock.lock();
        trayMissed = tray.empty();
        missedAt = looked;
        if (tray.empty())
            continue;
        if (std::exchange(trayStartedMeanwhile_, false))
            retellStopsToNewTrayLocked(tray);
        while (!stopping_) {
            std::optional<Notice> notice = nextNoticeLocked();
            if (!notice)
                break;
            // Told already while on its way: its end, meanwhile, is told after it.
            const std::string toldBefore = markToldLocked(*notice, tray);
            lock.unlock();
            const std::string reached = deliver(notice->text);
            lock.lock();
            // Told to the tray that got it: the one read above may have ended on the way and
            // another taken its name, whose start must not tell it again.
            markToldLocked(*notice, reached.empty() ? toldBefore : reached);
            if (reached.empty()) {
                pending_.push_front(std::move(*notice));
                trayMissed = true;
                break;
            }
            if (notice->onceShown) {
                lock.unlock();
                notice->onceShown();
                lock.lock();
            }
        }
    }
}
