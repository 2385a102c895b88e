#pragma once

#include "lookglass/calls/GUISystemAdminDelegate.h"
#include "lookglass/pages/RepeatedRefresh.h"
#include "lookglass/pages/WidgetPane.h"

#include "zbcommon/FileLocation.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ConfigWidgetClass;
}

// The configuration page: where the repository lies (and moving it), the tray icon on or off,
// and the default options of new tracking jobs. Apply stays disabled until the page has read
// the real settings, so that it never sends the form's defaults.
class ConfigWidget : public QWidget, public WidgetPane {
    Q_OBJECT
public:
    explicit ConfigWidget(QWidget* parent = nullptr);
    ~ConfigWidget() override;

    void refresh() override;
    // Shows settings read from the core server.
    void showSettings(const FileLocation& repository, bool trayIconEnabled);

    // How the tray program is started when its icon is switched on (by default a detached
    // process of the program beside this one).
    // Starts the tray program and answers why it could not, or an empty text.
    void setTrayProgramStarter(std::function<QString(const FileLocation&)> starter);

public slots:
    void applyChanges();
    void setTrackingDefaults();
    void migrateRepository();

private:
    void readSettings();
    void switchTrayProgram(bool on);

    std::unique_ptr<Ui::ConfigWidgetClass> form;
    GUISystemAdminDelegate delegate;
    std::function<QString(const FileLocation&)> startTrayProgram;
    RepeatedRefresh refreshes;
};
