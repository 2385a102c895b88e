/*
 * Works out how the history shows a path: whether it is a folder, its type name, and a small
 * pixmap. describe answers from the disk when the path exists there and otherwise from the
 * repository at the given revision, then falls back to the file name; pixmapFor turns the result
 * into the folder, plain file or theme pixmap, caching theme pixmaps by icon name.
 */
#include "lookglass/history/FileTypeIconHelper.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/StringUtil.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>

namespace {

constexpr int ICON_SIZE = 16;

QPixmap smallPixmap(const QIcon& icon) { return icon.pixmap(ICON_SIZE, ICON_SIZE, QIcon::Normal, QIcon::Off); }

FileTypeDescription folderDescription()
{
    FileTypeDescription folder;
    folder.typeName = L"File Folder";
    folder.isFolder = true;
    return folder;
}

} // namespace

FileTypeIconHelper::FileTypeIconHelper()
{
    // The folder and file pixmaps are made once here and returned for every folder and for every
    // file without a usable theme icon.
    const QFileIconProvider provider;
    folderPixmap_ = smallPixmap(provider.icon(QFileIconProvider::Folder));
    filePixmap_ = smallPixmap(provider.icon(QFileIconProvider::File));
}

void FileTypeIconHelper::getIconAndType(const FileLocation& path, int revision, QPixmap& pixmap,
                                        std::wstring& typeName, bool& isFolder)
{
    const FileTypeDescription description = describe(path, revision, browser_);
    pixmap = pixmapFor(description);
    typeName = description.typeName;
    isFolder = description.isFolder;
}

FileTypeDescription FileTypeIconHelper::describe(const FileLocation& path, int revision,
                                                 RepositoryBrowserDelegate& browser)
{
    // An existing path that is not a directory goes straight to the name-based type without asking
    // the server.
    if (FileUtil::fileExists(path.getLocalPath())) {
        if (path.isDirectory())
            return folderDescription();
    } else {
        try {
            // Only paths missing on disk reach the server, asked whether the object was a
            // directory at this revision.
            if (browser.isDirectory(TrackedObjectRecord(path.toString()), revision))
                return folderDescription();
        } catch (const CommunicationException&) {
            // Logged by the delegate; the object counts as a file.
        }
    }
    return describeFileName(path.getFileName());
}

FileTypeDescription FileTypeIconHelper::describeFileName(const std::wstring& fileName)
{
    FileTypeDescription file;
    // Built once on first use and shared by every later call.
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(QString::fromStdWString(fileName), QMimeDatabase::MatchExtension);
    // isDefault rejects the catch-all type the database gives for unknown extensions, so those
    // fall to the name below.
    if (type.isValid() && !type.isDefault()) {
        file.typeName = type.comment().toStdWString();
        file.iconName = type.iconName();
        return file;
    }
    const auto dot = fileName.rfind(L'.');
    // Example: an unknown "report.abc" gets type "abc", a name without a dot gets "File", and a
    // name ending in a dot gets an empty type.
    file.typeName = dot == std::wstring::npos ? std::wstring(L"File") : fileName.substr(dot + 1);
    return file;
}

QPixmap FileTypeIconHelper::pixmapFor(const FileTypeDescription& description)
{
    if (description.isFolder)
        return folderPixmap_;
    if (description.iconName.isEmpty())
        return filePixmap_;
    // Each icon name is looked up in the theme once; a missing theme icon caches the plain file
    // pixmap, so it is not asked for again.
    const auto cached = themePixmaps_.constFind(description.iconName);
    if (cached != themePixmaps_.constEnd())
        return *cached;
    const QIcon icon = QIcon::fromTheme(description.iconName);
    const QPixmap pixmap = icon.isNull() ? filePixmap_ : smallPixmap(icon);
    themePixmaps_.insert(description.iconName, pixmap);
    return pixmap;
}
