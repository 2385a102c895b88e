/*
 * Keeps, for each folder, the tellers whose recording-stopped notices still hold, in the order
 * they were told, with the newest last; the newest is the one on screen. told decides which notice
 * to show when a teller reports: a stop is always shown, and any other notice clears that teller's
 * stop. tellerEnded does the same clearing for every folder when a connection goes away. A folder
 * is erased as soon as its list empties, so that held and dismissed always find a newest stop.
 */
#include "signalbox/HeldRecordingStops.h"

#include <algorithm>

// Returns true only when the removed stop was the newest one, the notice on screen. It returns
// false when the folder or the teller has none.
bool HeldRecordingStops::removeStop(const std::wstring& folder, const std::string& teller)
{
    const auto found = stops_.find(folder);
    if (found == stops_.end())
        return false;
    Tellers& tellers = found->second;
    const auto stop = std::find_if(tellers.begin(), tellers.end(), [&teller](const auto& held) { return held.first == teller; });
    if (stop == tellers.end())
        return false;
    const bool newest = stop + 1 == tellers.end();
    tellers.erase(stop);
    return newest;
}

std::optional<HeldRecordingStops::Notice> HeldRecordingStops::told(const std::string& teller, const Notice& notice)
{
    const std::wstring& folder = notice.text.folder;
    if (notice.text.stop) {
        removeStop(folder, teller);
        // Removing first keeps one stop per teller per folder and moves a repeated stop to the
        // end. For example, [A,B] becomes [B,A] when A tells a stop again.
        stops_[folder].emplace_back(teller, notice);
        return notice;
    }
    const auto found = stops_.find(folder);
    if (found == stops_.end())
        return notice;
    const bool toldNewest = removeStop(folder, teller);
    if (found->second.empty()) {
        stops_.erase(found);
        return notice;
    }
    // Another teller's stop holds: it stays on screen, in this one's place when this one showed.
    if (toldNewest)
        return found->second.back().second;
    // This teller held no stop, or held one that was not on screen, so its notice is not shown.
    // For example, while A's stop holds, B's notice gives nothing.
    return std::nullopt;
}

std::vector<std::pair<std::wstring, std::optional<HeldRecordingStops::Notice>>>
HeldRecordingStops::tellerEnded(const std::string& teller)
{
    // Each entry pairs a folder with what it should show now: nothing when no stop remains, else
    // the newest stop left.
    std::vector<std::pair<std::wstring, std::optional<Notice>>> changed;
    for (auto folder = stops_.begin(); folder != stops_.end();) {
        if (!removeStop(folder->first, teller)) {
            ++folder;
            continue;
        }
        if (folder->second.empty()) {
            changed.emplace_back(folder->first, std::nullopt);
            // erase returns the next folder, which keeps the loop going.
            folder = stops_.erase(folder);
        } else {
            changed.emplace_back(folder->first, folder->second.back().second);
            ++folder;
        }
    }
    return changed;
}

void HeldRecordingStops::dismissed(const std::wstring& folder)
{
    const auto found = stops_.find(folder);
    // Only the notice on screen, the newest stop, is marked.
    if (found != stops_.end() && !found->second.empty())
        found->second.back().second.dismissed = true;
}

std::vector<HeldRecordingStops::Notice> HeldRecordingStops::held() const
{
    std::vector<Notice> notices;
    for (const auto& [folder, tellers] : stops_)
        notices.push_back(tellers.back().second);
    return notices;
}
