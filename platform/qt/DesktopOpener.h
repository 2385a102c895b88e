#pragma once

#include <QString>

#include <functional>
#include <optional>

// The desktop's "open" verb for a local file: xdg-open, started with an argument vector.
namespace platform {

// Why the opener did not open a file.
struct OpenerFailure {
    QString sentence; // for the user: what failed and what to do, in one plain sentence
    QString toolSaid; // for the log: what the opener printed and how it ended; may be empty

    // The log's words: the tool's own, else the sentence.
    QString logText() const { return toolSaid.isEmpty() ? sentence : toolSaid; }
};

// Opens `localFile` with the desktop's program for its type and does not wait for that program.
// `done` is called once, from the calling thread's event loop (at once when no opener is found):
// with nothing when the opener took the file, else with why not (the opener is missing, cannot be
// started, or reports that it could not open the file, as when no program for the type is there).
void openWithDesktop(const QString& localFile, std::function<void(const std::optional<OpenerFailure>&)> done);

} // namespace platform
