#include "lookglass/dialogs/DesktopOpener.h"

#include "lookglass/dialogs/FailureBoxes.h"

#include "zbcommon/Logger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace {

constexpr const wchar_t* SOURCE = L"openWithDesktop";

void reportFailure(const QPointer<QWidget>& boxParent, const QString& file, const QString& reason)
{
    Logger::getInstance()->errorf(SOURCE, L"Cannot open %s: %s", file.toStdWString().c_str(),
                                  reason.toStdWString().c_str());
    if (boxParent)
        showOperationFailed(boxParent, reason);
}

QString reasonOfExit(QProcess& process)
{
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (!said.isEmpty())
        return said;
    if (process.exitStatus() != QProcess::NormalExit)
        return QCoreApplication::translate("QObject", "The desktop's opener (xdg-open) ended abnormally.");
    return QCoreApplication::translate("QObject", "The desktop's opener (xdg-open) found no program for this file "
                                                  "(exit status %1).")
        .arg(process.exitCode());
}

} // namespace

void openWithDesktop(const QString& localFile, QWidget* boxParent)
{
    const QPointer<QWidget> parent(boxParent);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        reportFailure(parent, localFile,
                      QCoreApplication::translate("QObject", "No desktop opener was found: install xdg-utils (xdg-open)."));
        return;
    }
    // Without a parent: the program it starts may outlive the window, and ending Lookglass must
    // not end it. The process object goes when the opener ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({localFile});
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, parent, localFile](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        reportFailure(parent, localFile, process->errorString());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, parent, localFile] {
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            reportFailure(parent, localFile, reasonOfExit(*process));
        process->deleteLater();
    });
    process->start();
}
