#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/RepositoryBrowserDelegate.h"

#include <QHash>
#include <QPixmap>
#include <QString>

#include <string>

// What the history shows of an object's type: its type name, whether it is a folder, and the
// theme icon of its type (empty for a folder and when the type has none).
struct FileTypeDescription {
    std::wstring typeName;
    bool isFolder = false;
    QString iconName;
};

// Small icons, type names and the folder flag of paths the history shows, also of objects that
// no longer exist: existing paths are answered from the disk, others by asking the core server
// whether the object was a folder; a file's type comes from its name alone.
class FileTypeIconHelper {
public:
    FileTypeIconHelper();

    void getIconAndType(const FileLocation& path, int revision, QPixmap& pixmap, std::wstring& typeName,
                        bool& isFolder);

    // The part without pixmaps: safe on any thread, with a delegate of that thread.
    static FileTypeDescription describe(const FileLocation& path, int revision, RepositoryBrowserDelegate& browser);
    // The type of a file by its name; the fallback for names the type database does not know.
    static FileTypeDescription describeFileName(const std::wstring& fileName);
    // Main thread: the description's pixmap, 16 x 16.
    QPixmap pixmapFor(const FileTypeDescription& description);

    const QPixmap& folderPixmap() const { return folderPixmap_; }
    const QPixmap& filePixmap() const { return filePixmap_; }

private:
    QPixmap folderPixmap_;
    QPixmap filePixmap_;
    QHash<QString, QPixmap> themePixmaps_;
    RepositoryBrowserDelegate browser_;
};
