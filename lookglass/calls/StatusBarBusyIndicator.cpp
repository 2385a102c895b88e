/*
 * Shows and clears the main window's busy state through the status bar, the optional animation
 * label and the application's override cursor.
 */
#include "lookglass/calls/StatusBarBusyIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QStatusBar>

StatusBarBusyIndicator::StatusBarBusyIndicator(QStatusBar& statusBar, QLabel* animation)
    : statusBar_(statusBar)
    , animation_(animation)
{
}

void StatusBarBusyIndicator::startProcessing()
{
    // The label may be null; then only the message and the cursor change.
    if (animation_) {
        animation_->show();
        if (QMovie* movie = animation_->movie())
            movie->start();
    }
    statusBar_.showMessage(QCoreApplication::translate("ZBMainWindow", "Processing..."));
    // Qt keeps override cursors on a stack, so each start must be matched by one stopProcessing,
    // whose restore pops it again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void StatusBarBusyIndicator::stopProcessing()
{
    if (animation_) {
        if (QMovie* movie = animation_->movie())
            movie->stop();
        animation_->hide();
    }
    statusBar_.showMessage(QCoreApplication::translate("ZBMainWindow", "Ready"));
    QApplication::restoreOverrideCursor();
}
