/*
 * Checks whether the core server's lock files in the current data folder belong to another session
 * and, if so, shows a modal information box before answering true.
 */
#include "lookglass/server/AnotherSession.h"

#include "platform/dbus/SessionInstance.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/InstanceLockFiles.h"

#include <QCoreApplication>
#include <QMessageBox>

bool toldChronodexRunsInAnotherSession()
{
    if (!platform::dbus::runsInAnotherSession(serverLockFiles(currentDataFolder())))
        return false;
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("QObject", "Chronodex"),
                    QCoreApplication::translate("QObject",
                                                "Chronodex runs in another session of this user. Its history "
                                                "can be seen in that session, or here once that session has ended."),
                    QMessageBox::Ok);
    // Plain text, so the message is never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Blocks until the user presses OK.
    box.exec();
    return true;
}
