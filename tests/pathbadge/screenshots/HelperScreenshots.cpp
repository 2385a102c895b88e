// Renders the file-manager extension's helper dialog into a PNG file for review
// (scripts/screenshots runs it offscreen). Nothing is checked here.
#include "ViewRestoreDialog.h"

#include "WidgetShooter.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::optional<QDir> folder = chxtest::screenshotFolder(argc, argv);
    if (!folder)
        return 2;
    chxtest::WidgetShooter shooter(*folder);
    ViewRestoreDialog choice;
    shooter.shoot(choice, QStringLiteral("pathbadge-view-or-restore-dialog"));
    return shooter.ok() ? 0 : 1;
}
