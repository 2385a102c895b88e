#pragma once

#include "lookglass/pages/WidgetPane.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLinkLabel;

namespace Ui {
class InfoViewClass;
}

// The "About" page: the product, its installed version, and links to the product's web pages
// and the user guide, opened by the desktop's opener.
class InfoView : public QWidget, public WidgetPane {
    Q_OBJECT
public:
    // The base address of the product's web site (scheme and host, no trailing slash).
    static QString productSiteAddress();

    explicit InfoView(QWidget* parent = nullptr);
    ~InfoView() override;

    // Nothing to reload: the page shows fixed texts and this program's version.
    void refresh() override {}

    // The version shown and sent to the update check (each part -1 when unknown).
    void showVersion(int major, int minor, int build);
    // How a link is opened (by default the desktop's opener).
    void setOpener(std::function<void(const QUrl&)> opener);

public slots:
    void checkForUpdates();
    void goToSupport();
    void goToProductPage();
    void goToUserGuide();

private:
    void openWithDesktopProgram(const QUrl& target);
    QLinkLabel* addLink(QWidget* box, const QString& text);

    std::unique_ptr<Ui::InfoViewClass> form;
    QString versionText;
    std::function<void(const QUrl&)> open;
};
