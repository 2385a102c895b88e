#pragma once

#include "zbcommon/RecordingNoticeText.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The stops that hold now, per folder, each with the program that told it (its bus connection,
// the "teller"): the core server and Watchpost tell theirs apart, so a folder can be stopped by
// both. A folder's notice shows its newest stop while any teller still holds one; the end of one
// teller's stop, or the teller's own end (nobody vouches for its stops any more), shows the stop
// that still holds in its place, and only when none holds does the folder's notice end.
class HeldRecordingStops {
public:
    struct Notice {
        RecordingNoticeText text;
        QString richText;       // as it came, for the pop-up
        bool dismissed = false; // the user closed it on the desktop
    };

    // A notice from `teller`: answers what the folder's notice is to become, if anything: the
    // notice itself, or the stop of another teller that still holds when this one's ends.
    std::optional<Notice> told(const std::string& teller, const Notice& notice);
    // The teller ended: answers each folder whose notice changes, with the stop that holds in its
    // place (none: the notice is taken back).
    std::vector<std::pair<std::wstring, std::optional<Notice>>> tellerEnded(const std::string& teller);
    // The user closed the notice of `folder`: it was read, and stays closed until it changes.
    void dismissed(const std::wstring& folder);
    // The notice of every folder stopped now.
    std::vector<Notice> held() const;

private:
    using Tellers = std::vector<std::pair<std::string, Notice>>; // the newest last
    // Removes the teller's stop of the folder; answers whether the folder's newest stop went.
    bool removeStop(const std::wstring& folder, const std::string& teller);

    std::map<std::wstring, Tellers> stops_;
};
