#pragma once

#include "lookglass/calls/ProcessingIndicator.h"

class QLabel;
class QStatusBar;

// The main window's busy indicator: "Processing..." in the status bar with the wait cursor and
// the animation running, then "Ready" with the animation out of sight (a frame left standing
// beside "Ready" would say that something still runs). Calls nest: each start is matched by one
// stop.
class StatusBarBusyIndicator : public ProcessingIndicator {
public:
    // Neither is owned; the label shows the animation (its movie) and may be null.
    StatusBarBusyIndicator(QStatusBar& statusBar, QLabel* animation);

    void startProcessing() override;
    void stopProcessing() override;

private:
    QStatusBar& statusBar_;
    QLabel* animation_;
};
