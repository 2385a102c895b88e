#include "platform/qt/DesktopOpener.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

// xdg-open's exit status when it found no program for the file's type.
constexpr int NO_PROGRAM_FOR_TYPE = 3;

QString whatTheOpenerSaid(QProcess& process)
{
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    const QString status = process.exitStatus() == QProcess::NormalExit
        ? QStringLiteral("xdg-open ended with status %1").arg(process.exitCode())
        : QStringLiteral("xdg-open ended abnormally");
    // One log line: the tool's lines joined.
    return said.isEmpty() ? status : status + QStringLiteral(": ") + QString(said).replace(QLatin1Char('\n'), QStringLiteral(" | "));
}

// The user reads one plain sentence; what the tool itself said goes to the log, where it helps
// whoever looks into it and confuses nobody.
QString reasonOfExit(const QProcess& process)
{
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == NO_PROGRAM_FOR_TYPE)
        return QCoreApplication::translate(
            "QObject", "No program for this type of file is installed: install one (or choose one for this type in the "
                       "desktop's settings) and try again.");
    return QCoreApplication::translate(
        "QObject", "The desktop could not open this file with a program for its type: install a program for this type "
                   "of file (or choose another one in the desktop's settings) and try again.");
}

} // namespace

void openWithDesktop(const QString& localFile, std::function<void(const std::optional<OpenerFailure>&)> done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        done(OpenerFailure{QCoreApplication::translate("QObject", "No desktop opener was found: install xdg-utils (xdg-open)."),
                           QString()});
        return;
    }
    // Without a parent: the program it starts may outlive whoever asked, and ending that must
    // not end it. The process object goes when the opener ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({localFile});
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(OpenerFailure{QCoreApplication::translate("QObject", "The desktop's opener (xdg-open) could not be started: "
                                                                  "reinstall the package xdg-utils."),
                           process->program() + QStringLiteral(": ") + process->errorString()});
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, done] {
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            done(OpenerFailure{reasonOfExit(*process), whatTheOpenerSaid(*process)});
        else
            done(std::nullopt);
        process->deleteLater();
    });
    process->start();
}

} // namespace platform
