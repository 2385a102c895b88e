// A past version dragged out of the history browser onto another program's window on a real X
// display: the other program reads the file the core server wrote when it asked for the drop.
#include "../BrowserOnTheCoreServer.h"

#include "BackgroundProgram.h"
#include "WaitServingQt.h"

#include "lookglass/widgets/QVersionSlider.h"

#include <QAbstractButton>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <filesystem>

namespace {

using namespace chxtest;
namespace fs = std::filesystem;

constexpr int TARGET_X = 700;
constexpr int TARGET_Y = 50;

class DragOntoAnotherProgramTest : public BrowserOnTheCoreServer {
protected:
    // One drag of the selected rows from the folder list onto the drop target's window; the
    // report the drop target wrote, empty when none came.
    std::string dragOntoDropTarget(const QString& rowName, const fs::path& report)
    {
        BackgroundProgram target({CHX_DROP_TARGET_PROGRAM, report.string(), std::to_string(TARGET_X),
                                  std::to_string(TARGET_Y)});
        const fs::path ready = report.string() + ".ready";
        if (!waitServing([&] { return fs::exists(ready); }, std::chrono::seconds(30)))
            return {};
        QWindow* window = page->windowHandle();
        const QPoint over = window->mapFromGlobal(QPoint(TARGET_X + 150, TARGET_Y + 100));
        QWidget* viewport = folderList()->viewport();
        const QPoint row = rowCentre(folderRowOf(rowName));
        // A pause first, so that the press is not taken for the second half of a double-click.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, row, 1000);
        // The drag runs its own loop from the first move on; the rest happens inside it.
        QTimer::singleShot(0, page.get(), [&] {
            QTest::mouseMove(window, over);
            QTest::qWait(200);
            QTest::mouseMove(window, over + QPoint(2, 2));
            QTest::qWait(200);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, over + QPoint(2, 2));
        });
        QTest::mouseMove(viewport, row + QPoint(0, 30));
        if (!waitServing([&] { return fs::exists(report); }, std::chrono::seconds(30)))
            return {};
        return TestEnvironment::readFile(report);
    }
};

TEST_F(DragOntoAnotherProgramTest, TheOtherProgramReadsThePastVersion)
{
    TestEnvironment::writeFile(folder / "Grüße #1 50%.txt", "first\n");
    track();
    writeRecorded("Grüße #1 50%.txt", "second\n");
    page = std::make_unique<HistoryBrowserWidget>();
    // The drop target's window opens above the page's right part: the synthetic moves of the
    // drag must fall inside the page's own window, and the window system finds the target there.
    page->setGeometry(0, 0, 1000, 600);
    showAndExpose(*page);
    page->refresh();
    showAllVersions();
    click(button("previousButton"));

    // A drag between two programs depends on the window system's timing: one more try when
    // the first brought nothing.
    std::string report;
    for (int attempt = 1; attempt <= 2 && report.empty(); ++attempt)
        report = dragOntoDropTarget(QStringLiteral("Grüße #1 50%.txt"),
                                    environment.root() / ("report" + std::to_string(attempt)));
    EXPECT_EQ(report, "Grüße #1 50%.txt\tfirst\n");
}

} // namespace
