/*
 * Hands the file to the platform opener and reacts only in its callback, logging a failure and
 * showing a box when the widget still exists.
 */
#include "lookglass/dialogs/DesktopOpener.h"

#include "lookglass/dialogs/FailureBoxes.h"

#include "platform/qt/DesktopOpener.h"
#include "zbcommon/Logger.h"

#include <QPointer>
#include <QWidget>

void openWithDesktop(const QString& localFile, QWidget* boxParent)
{
    // A guarded pointer, so the callback, which may run after the widget is deleted, sees null
    // instead.
    const QPointer<QWidget> parent(boxParent);
    platform::openWithDesktop(localFile, [parent, localFile](const std::optional<platform::OpenerFailure>& failure) {
        // No failure: the program opened, and nothing is shown or logged.
        if (!failure)
            return;
        Logger::getInstance()->errorf(L"openWithDesktop", L"Cannot open %s: %s", localFile.toStdWString().c_str(),
                                      failure->logText().toStdWString().c_str());
        if (parent)
            showOperationFailed(parent, failure->sentence);
    });
}
