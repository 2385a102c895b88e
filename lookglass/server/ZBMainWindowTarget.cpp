/*
 * Forwards each target call to the ZBMainWindow singleton; a connected client restarts the
 * window's start delay.
 */
#include "lookglass/server/ZBMainWindowTarget.h"

#include "lookglass/mainwindow/ZBMainWindow.h"

QObject& ZBMainWindowTarget::window()
{
    return ZBMainWindow::instance();
}

void ZBMainWindowTarget::setPath(const FileLocation& path)
{
    ZBMainWindow::instance().setPath(path);
}

void ZBMainWindowTarget::clientConnected()
{
    ZBMainWindow::instance().restartStartDelay();
}
