#include "lookglass/calls/StatusBarBusyIndicator.h"

#include <QApplication>
#include <QMovie>
#include <QStatusBar>

StatusBarBusyIndicator::StatusBarBusyIndicator(QStatusBar& statusBar, QMovie* movie)
    : statusBar_(statusBar)
    , movie_(movie)
{
}

void StatusBarBusyIndicator::startProcessing()
{
    if (movie_)
        movie_->start();
    statusBar_.showMessage(QCoreApplication::translate("ZBMainWindow", "Processing..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void StatusBarBusyIndicator::stopProcessing()
{
    if (movie_)
        movie_->stop();
    statusBar_.showMessage(QCoreApplication::translate("ZBMainWindow", "Ready"));
    QApplication::restoreOverrideCursor();
}
