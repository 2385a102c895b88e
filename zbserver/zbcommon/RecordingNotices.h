#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::dbus {
class NameOwnerWatch;
}

// Why changes in a folder are not being recorded.
enum class RecordingStop {
    FolderUnwatched,       // no inotify watch could be set (the watch limit, a failure)
    FileSystemUnseen,      // a file system whose changes made elsewhere inotify cannot see; the
                           // periodic catch-up records them, so it is told as late recording and
                           // stops no folder
    CatchUpFailing,        // recording the job's changes keeps failing (a full disk, a repository
                           // out of reach, a working copy that cannot be cleaned up)
    WatchpostNotStarted,   // Watchpost keeps ending and is not started again for now
    RepositoryUnreachable, // the repository cannot be opened
    UserCheckout,          // a Subversion working copy the user made, in or around a tracked folder,
                           // which the core server never writes into
    DataFolderUnwritable,  // the data folder (log, configuration, restores) cannot be written;
                           // the tracked folders are still recorded, so it is told in words of
                           // its own and stops no folder
};

// Tells the user through the tray when changes in a folder stop being recorded, and once more
// when they are recorded again: one notice per reason and folder until it clears, never one per
// event. The callers write their ERROR lines themselves; this only keeps the state and the
// notices. An empty folder stands for every tracked folder.
//
// Notices reach the tray (IComTray::showInfo, as rich text) from a thread of their own, only
// while the tray runs: the tray is never started for them. Notices wait for it while it does not
// run, and those older than `keepFor` are dropped; a tray that starts anew is told every stop
// that still holds, since it cannot know the earlier one's. A failing recording is tried again by itself:
// its notice waits `graceForRetried` first, and goes unsaid when it clears meanwhile. Every
// operation is safe from any thread.
class RecordingNotices {
public:
    // Hands a notice to the tray; answers the unique bus name of the tray that got it, empty when
    // none did (it is offered again later).
    using Deliver = std::function<std::string(const std::wstring& richText)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::chrono::seconds keepFor{std::chrono::hours(24)};
        std::chrono::milliseconds graceForRetried{std::chrono::seconds(10)};
        // The unique bus name of the tray that runs now, empty when none does; by default asked of
        // the session bus, which also tells when a tray starts anew, so that it is told the stops
        // an earlier one was told.
        std::function<std::string()> currentTray;
        // By default IComTray::showInfo through a delegate of the notices' thread.
        Deliver deliver;
        Clock now = [] { return std::chrono::steady_clock::now(); };
    };

    RecordingNotices();
    explicit RecordingNotices(Options options);
    ~RecordingNotices();
    RecordingNotices(const RecordingNotices&) = delete;
    RecordingNotices& operator=(const RecordingNotices&) = delete;

    // Recording of `folder` stopped because of `why`: `problem` says what is wrong, `remedy`
    // what the user can do. A reason already raised for the folder changes nothing.
    // `onceShown` runs on the notices' thread when a tray has taken the notice; never when it went
    // untold (cleared first, or a day old).
    void stopped(RecordingStop why, const std::wstring& folder, const std::wstring& problem,
                 const std::wstring& remedy, std::function<void()> onceShown = {});
    // The same stop, told to the user by an earlier start and still the same: it counts as a stop
    // that was told, so its end is told, and is not told again.
    void stoppedAsToldBefore(RecordingStop why, const std::wstring& folder, const std::wstring& problem);
    // Tells the user something that stops nothing (rich text, shown as the tray shows any message).
    void told(const std::wstring& richText, std::function<void()> onceShown = {});
    // The reason cleared and the folder is up to date again: says so once, when it was told;
    // while another reason still stops the folder, that one's stop is told in its place.
    void recordingAgain(RecordingStop why, const std::wstring& folder);
    // The reason no longer concerns the folder (it is no longer tracked): a stop not yet told goes
    // without a word, one told is taken off the screen.
    void forget(RecordingStop why, const std::wstring& folder);

    // The problem text of a reason that stops the recording of the tracked folder `jobFolder` (a
    // reason raised for it, a folder in it, or every folder), if any. A retried failure counts
    // once its grace has passed, as its notice does: a failure the next try mends is no stop.
    std::optional<std::wstring> stopOf(const std::wstring& jobFolder) const;

    // Whether a reason stops the recording; a data folder that cannot be written and a file system
    // whose changes made elsewhere are caught up periodically do not.
    static bool stopsRecording(RecordingStop why);

    // Each folder whose recording is stopped now, with its problem text (as stopOf counts them).
    struct CurrentStop {
        std::wstring folder; // empty for every tracked folder
        std::wstring problem;
        RecordingStop why;
    };
    std::vector<CurrentStop> currentStops() const;
    // Whether a stop raised for `folder` concerns the tracked folder `jobFolder`: it is that folder
    // or lies in it (a tracked folder that holds an unrecorded one is not wholly recorded). A stop
    // of a folder above it does not: only a tracked folder's own stops stop its recording.
    static bool stopConcerns(const std::wstring& folder, const std::wstring& jobFolder);

    // The notice texts, as the tray gets them.
    static std::wstring stoppedText(const std::wstring& folder, const std::wstring& problem,
                                    const std::wstring& remedy);
    static std::wstring recordingAgainText(const std::wstring& folder);
    static std::wstring noLongerTrackedText(const std::wstring& folder);

private:
    struct Notice {
        std::wstring text;
        std::chrono::steady_clock::time_point queued;
        std::chrono::steady_clock::time_point due;
        RecordingStop why;
        std::wstring folder;
        bool stop = true;
        std::function<void()> onceShown;
    };
    using Key = std::pair<RecordingStop, std::wstring>;

    struct Stop {
        std::wstring problem;
        std::wstring text;                            // its notice
        std::chrono::steady_clock::time_point counts; // from when it stops the recording
        std::string toldTo; // the tray (its unique bus name) that was told of it; empty: none yet
        bool toldEarlier = false; // told by an earlier start: not told again, but its end is
    };

    void queueLocked(Notice notice);
    void queueAgainLocked(const Key& key, const Stop& stop);
    bool endStopLocked(const Key& key);
    bool retellOtherStopLocked(const std::wstring& folder);
    std::string markToldLocked(const Notice& notice, const std::string& tray);
    std::deque<Notice>::iterator pendingStopOf(const Key& key);
    bool isPendingLocked(const Key& key);
    std::string currentTray() const;
    void retellStopsToNewTrayLocked(const std::string& tray);
    void dropUndelivered(const Key& key);
    void startDeliveryLocked();
    void deliverAll();
    void followTray();
    void trayStarted();
    std::optional<Notice> nextNoticeLocked();
    bool hasDueNoticeLocked() const;
    // How long until the first notice not yet due is; none when none waits.
    std::optional<std::chrono::steady_clock::duration> untilNextDueLocked() const;

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Stop> stops_; // each raised reason
    std::deque<Notice> pending_;
    std::uint64_t wakeups_ = 0; // new notices and tray starts: reasons to look for the tray again
    bool trayStartedMeanwhile_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::unique_ptr<platform::dbus::NameOwnerWatch> trayWatch_;
};
