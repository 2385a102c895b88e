#pragma once

#include "watchpost/WatchConditions.h"

#include <memory>

class RecordingNotices;

// Tells the conditions in the log (as LoggedWatchConditions does) and to the user through the
// tray: one notice per condition and folder, and one more when a folder is watched again.
class NoticedWatchConditions : public WatchConditions {
public:
    NoticedWatchConditions(Logger* logger, RecordingNotices& notices);

    void raised(Condition condition, const std::wstring& folder, const std::wstring& detail) override;
    void cleared(Condition condition, const std::wstring& folder) override;

    // The notices of this process (Watchpost's own; created at first use, never destroyed, as
    // threads may still tell of conditions while the program ends).
    static RecordingNotices& processNotices();

private:
    LoggedWatchConditions logged_;
    RecordingNotices& notices_;
};
