#pragma once

#include <optional>
#include <string>
#include <vector>

// The text of a notice that recording stopped or resumed, as it travels to the tray: rich text
// that reads on its own ("<b>Changes in <folder> are not being recorded.</b><br>problem<br>
// remedy"), and that the tray can take apart again to show it in the desktop's own notices.
// A third kind tells that a stopped folder is no longer tracked: its stop notice goes. A folder
// whose changes made elsewhere are seen only by its periodic catch-up, and the data folder that
// cannot be written, have headlines of their own, since recording goes on meanwhile.
struct RecordingNoticeText {
    bool stop = true;         // false: recorded again, or no longer tracked
    bool untracked = false;   // the folder is no longer tracked: nothing is shown
    std::wstring folder;      // empty for every tracked folder
    std::wstring headline;    // "Changes in ... are not being recorded." / "... are recorded again." /
                              // "Some changes in ... are recorded late." /
                              // "Chronodex cannot write to its data folder ...."
    std::vector<std::wstring> lines; // what is wrong and what to do, or what happened meanwhile

    static std::wstring stopped(const std::wstring& folder, const std::wstring& problem, const std::wstring& remedy);
    static std::wstring recordingAgain(const std::wstring& folder);
    static std::wstring noLongerTracked(const std::wstring& folder);
    static std::wstring recordedLate(const std::wstring& folder, const std::wstring& problem, const std::wstring& remedy);
    static std::wstring dataFolderUnwritable(const std::wstring& folder, const std::wstring& problem,
                                             const std::wstring& remedy);
    static std::wstring dataFolderWritableAgain(const std::wstring& folder);

    // The notice in `richText`, when it is one of those above.
    static std::optional<RecordingNoticeText> parse(const std::wstring& richText);
};
