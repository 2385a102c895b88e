#pragma once

#include "zbcommon/FileLocation.h"

class QWidget;

// Runs the tag dialog for a path modally; answers whether the user set a tag.
bool runTagDialog(const FileLocation& path, QWidget* parent);
