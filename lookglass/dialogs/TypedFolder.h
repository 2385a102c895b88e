#pragma once

#include "zbcommon/FileLocation.h"

#include <QString>

// The folder a user typed, as the core server must get it: blanks around it dropped, "~" and a
// relative path taken from the home folder (a desktop program's working folder means nothing to
// its user), "." and ".." resolved. An empty text stays an empty location.
FileLocation typedFolder(const QString& text);

// Why the repository cannot move from `current` to `target` (empty, the same folder, a folder
// inside it), as a message for the user; an empty text when it can.
QString repositoryMoveRefusal(const FileLocation& current, const FileLocation& target);
