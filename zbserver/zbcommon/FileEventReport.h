#pragma once

#include <string>

// One call of the core server's event methods, as a value: what a job's dispatcher hands over
// when it reports a chunk's events in one go.
struct FileEventReport {
    enum class Kind { Changed, Deleted, Created, Renamed };

    Kind kind = Kind::Changed;
    std::wstring path;       // renamed: the first path as the method takes it (Watchpost: the new one)
    std::wstring secondPath; // renamed only
    bool fromRename = false; // created only: the creation was made out of a rename
};

// What became of one report: taken, or why not. `failure` is empty when the core server refused
// the report or the call failed after its retry (the delegate has logged that), and holds the
// CommunicationException's text when no connection could be made.
struct FileEventReportAnswer {
    bool taken = false;
    std::string failure;
};
