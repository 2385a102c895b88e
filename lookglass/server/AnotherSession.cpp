#include "lookglass/server/AnotherSession.h"

#include "platform/dbus/SessionInstance.h"
#include "zbcommon/InstanceLockFiles.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <filesystem>

bool toldChronodexRunsInAnotherSession()
{
    const std::filesystem::path lockFile =
        std::filesystem::path(StringUtil::convertToUTF8(PathUtil::getDataDirectory())) / SERVER_LOCK_FILE;
    if (!platform::dbus::runsInAnotherSession(lockFile))
        return false;
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("QObject", "Chronodex"),
                    QCoreApplication::translate("QObject",
                                                "Chronodex runs in another session of this user. Its history "
                                                "can be seen in that session, or here once that session has ended."),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return true;
}
