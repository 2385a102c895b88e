#pragma once

class FileLocation;
class QObject;

// The main window as its bus server drives it: the path the history browser and the tag dialog
// use, and the object whose page slots ("showHistoryBrowser()", "showFoldersManagement()",
// "showConfiguration()", "showTagDialog()") the server calls from the event loop.
class MainWindowTarget {
public:
    virtual ~MainWindowTarget() = default;

    virtual QObject& window() = 0;
    virtual void setPath(const FileLocation& path) = 0;
    // The one client has connected; its requests follow.
    virtual void clientConnected() = 0;

protected:
    MainWindowTarget() = default;
    MainWindowTarget(const MainWindowTarget&) = default;
    MainWindowTarget& operator=(const MainWindowTarget&) = default;
};
