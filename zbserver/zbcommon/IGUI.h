#pragma once

#include "zbcommon/FileLocation.h"

// Opens pages of the main window without naming who shows it.
class IGUI {
public:
    virtual void showHistoryBrowser(const FileLocation& location) = 0;
    virtual void showFoldersManagement() = 0;
    virtual void showConfiguration() = 0;
    virtual void showTagDialog(const FileLocation& location) = 0;

protected:
    ~IGUI() = default;
};
