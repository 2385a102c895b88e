/*
 * Locates and starts the tray program. find prefers the copy beside this program and takes the
 * build-tree copy only when that one is an executable file; start checks the path again before
 * launching it detached.
 */
#include "lookglass/pages/TrayProgram.h"

#include "zbcommon/PathUtil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace trayprogram {

namespace {

QString locationText(const FileLocation& location) { return QString::fromStdWString(location.toString()); }

bool isProgram(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

} // namespace

FileLocation find(const FileLocation& programDirectory)
{
    const QString folder = locationText(programDirectory);
    const QString name = QString::fromStdWString(PathUtil::getTrayProgramFileName());
    const QString beside = folder + QStringLiteral("/") + name;
    // For a folder "/b/lookglass" this is "/b/lookglass/../<name>/<name>".
    const QString inBuildTree = folder + QStringLiteral("/../") + name + QStringLiteral("/") + name;
    if (!isProgram(beside) && isProgram(inBuildTree))
        return FileLocation(QFileInfo(inBuildTree).canonicalFilePath().toStdWString());
    return FileLocation(beside.toStdWString());
}

QString start(const FileLocation& program)
{
    const QString path = locationText(program);
    if (!isProgram(path))
        return QCoreApplication::translate("QObject", "%1 was not found.").arg(path);
    // A detached start lets the tray program outlive this process; the local QProcess only
    // supplies the error text.
    QProcess process;
    process.setProgram(path);
    if (!process.startDetached())
        return QStringLiteral("%1: %2").arg(path, process.errorString());
    // An empty text means the start succeeded.
    return {};
}

} // namespace trayprogram
