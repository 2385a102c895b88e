#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hubworks {

// What a folder the recording writes to is like on the disk: found there, not read from the
// library's error text, so that the user is told the cause in plain words.
struct FolderCondition {
    bool present = true;  // the folder is there (a repository: its "format" file too)
    bool writable = true; // this user may write into it
    bool diskFull = false;

    // The condition of `folder`; `marker` names what must be in it for it to count as present
    // ("format" for a repository, ".svn" for a working copy).
    static FolderCondition of(const std::string& folder, const std::string& marker);
};

// Where a recording failed: the repository, the job's folder (its working copy in ".svn") and
// the log that holds the library's own words.
struct TroubleScene {
    std::string repository;
    FolderCondition repositoryCondition;
    std::string jobFolder;
    FolderCondition workingCopyCondition;
    bool workingCopyLocked = false; // locked, and neither a clean-up nor a rebuild mended it
    std::optional<std::uintmax_t> rebuildSpaceNeeded; // its rebuild lacks room: about how many bytes it needs
    std::wstring logFile;
    bool serverRunsAsUnit = false; // the core server runs as the systemd user unit, which restarts it

    // The scene as found on the disk now.
    static TroubleScene found(const std::string& repository, const std::string& jobFolder, bool workingCopyLocked,
                              const std::wstring& logFile);
};

// A stop told to the user: what is wrong (short, with plain paths) and what to do first.
struct TroubleText {
    std::wstring problem;
    std::wstring remedy;
};

// Why the changes of the scene's job cannot be recorded. The library's words stay in the log.
TroubleText recordingTroubleText(const TroubleScene& scene);

// Why the repository cannot be opened when the server starts on it (the job folder is unused).
TroubleText repositoryOpenTroubleText(const TroubleScene& scene);

} // namespace hubworks
