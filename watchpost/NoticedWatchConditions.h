#pragma once

#include "watchpost/WatchConditions.h"

#include <chrono>
#include <memory>

class RecordingNotices;

// Tells the conditions in the log (as LoggedWatchConditions does) and to the user through the
// tray: one notice per condition and folder, and one more when a folder is watched again.
class NoticedWatchConditions : public WatchConditions {
public:
    // `refreshPeriod`: how often a folder whose changes are not seen is brought up to date.
    NoticedWatchConditions(Logger* logger, RecordingNotices& notices,
                           std::chrono::milliseconds refreshPeriod = std::chrono::minutes(1));

    void raised(Condition condition, const std::wstring& folder, const std::wstring& detail) override;
    void cleared(Condition condition, const std::wstring& folder) override;
    void untracked(Condition condition, const std::wstring& folder) override;

    // The notices of this process (Watchpost's own; created at first use, never destroyed, as
    // threads may still tell of conditions while the program ends).
    static RecordingNotices& processNotices();

private:
    LoggedWatchConditions logged_;
    RecordingNotices& notices_;
    std::chrono::milliseconds refreshPeriod_;
};

// "1 minute", "90 seconds", "2 hours": the largest unit that tells the period exactly.
std::wstring periodText(std::chrono::milliseconds period);
