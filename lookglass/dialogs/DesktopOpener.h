#pragma once

class QString;
class QWidget;

// Opens a local file with the desktop's program for its type (xdg-open) and does not wait for
// that program. When the opener is missing, cannot be started or reports that it could not open
// the file (no program for the type), the operation-failed box says in one plain sentence what
// failed and what to do, over `boxParent`'s window (nothing is shown once `boxParent` is gone);
// what the opener itself printed goes to the log's ERROR line.
void openWithDesktop(const QString& localFile, QWidget* boxParent);
