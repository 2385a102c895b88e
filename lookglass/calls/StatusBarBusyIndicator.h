#pragma once

#include "lookglass/calls/ProcessingIndicator.h"

class QMovie;
class QStatusBar;

// The main window's busy indicator: "Processing..." in the status bar with the wait cursor and
// the animation running, then "Ready". Calls nest: each start is matched by one stop.
class StatusBarBusyIndicator : public ProcessingIndicator {
public:
    // Neither is owned; the movie may be null.
    StatusBarBusyIndicator(QStatusBar& statusBar, QMovie* movie);

    void startProcessing() override;
    void stopProcessing() override;

private:
    QStatusBar& statusBar_;
    QMovie* movie_;
};
