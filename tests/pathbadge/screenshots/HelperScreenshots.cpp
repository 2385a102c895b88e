// Renders the file-manager extension's helper dialog into a PNG file for review
// (scripts/screenshots runs it offscreen). Nothing is checked here.
#include "ViewRestoreDialog.h"

#include "WidgetShooter.h"

int main(int argc, char* argv[])
{
    return chxtest::runScreenshotProgram(argc, argv, [](chxtest::WidgetShooter& shooter) {
        ViewRestoreDialog choice;
        shooter.shoot(choice, QStringLiteral("pathbadge-view-or-restore-dialog"));
    });
}
