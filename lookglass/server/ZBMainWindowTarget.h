#pragma once

#include "lookglass/server/MainWindowTarget.h"

// The process's main window (ZBMainWindow::instance()) as the bus server drives it.
class ZBMainWindowTarget final : public MainWindowTarget {
public:
    QObject& window() override;
    void setPath(const FileLocation& path) override;
    void clientConnected() override;
};
