#pragma once

#include <string>
#include <string_view>

// One call of the core server's event methods: what a job's dispatcher hands over when it
// reports a chunk's events in one go. The paths are views of texts that the caller keeps for the
// length of the call (a burst's chunk holds many thousands of them).
struct FileEventReport {
    enum class Kind { Changed, Deleted, Created, Renamed };

    Kind kind = Kind::Changed;
    std::wstring_view path;       // renamed: the first path as the method takes it (Watchpost: the new one)
    std::wstring_view secondPath; // renamed only
    bool fromRename = false;      // created only: the creation was made out of a rename
};

// What became of one report: taken, or why not. `failure` is empty when the core server refused
// the report or the call failed after its retry (the delegate has logged that), and holds the
// CommunicationException's text when no connection could be made.
struct FileEventReportAnswer {
    bool taken = false;
    std::string failure;
};
