/*
 * Turns typed folder text into a FileLocation, and answers whether the repository may move.
 * Refusals are translated in the move dialog's context.
 */
#include "lookglass/dialogs/TypedFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const QString urlPrefix = QStringLiteral("file:///");

QString withHomeExpanded(const QString& path)
{
    // Only "~" and "~/..." are expanded; "~name" is left as typed and becomes relative to the home
    // folder.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

FileLocation typedFolder(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return FileLocation();
    // A file URL is passed on as typed, without home expansion or cleaning.
    if (trimmed.startsWith(urlPrefix))
        return FileLocation(trimmed.toStdWString());
    // Absolute paths pass absoluteFilePath unchanged; for example, "~/a/../b" becomes the home
    // folder plus "/a/../b", then cleanPath makes it the home folder plus "/b".
    const QString absolute = QDir::cleanPath(QDir::home().absoluteFilePath(withHomeExpanded(trimmed)));
    return FileLocation(absolute.toStdWString());
}

QString repositoryMoveRefusal(const FileLocation& current, const FileLocation& target)
{
    if (target.isEmpty())
        return QCoreApplication::translate("MoveRepositoryDialog",
                                           "Please enter the folder the repository is to move to.");
    // Checked in order, so an empty target gets only the first message.
    if (target == current)
        return QCoreApplication::translate("MoveRepositoryDialog",
                                           "The repository is already in this folder. Please choose another folder.");
    if (current.isParentOf(target))
        return QCoreApplication::translate(
            "MoveRepositoryDialog",
            "The new folder lies inside the current repository. Please choose a folder outside it.");
    return {};
}
