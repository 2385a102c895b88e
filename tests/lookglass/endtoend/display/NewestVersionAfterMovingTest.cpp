// On a real X display, the window opened as scripts/run opens it (its history page asked for on
// the bus's well-known name), with the core server and Watchpost started by the private bus:
// after moving from one file to another as the file manager's "History..." does, the newest
// version is the one View and Restore act on, checked against the disk and the repository.
#include "EndToEndTest.h"
#include "RunProgram.h"
#include "WaitServingQt.h"
#include "WidgetDriving.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/server/LookglassServer.h"
#include "lookglass/server/ZBMainWindowTarget.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;

class NewestVersionAfterMovingTest : public chxtest::EndToEndTest {
protected:
    NewestVersionAfterMovingTest()
    {
        bus.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        server = std::make_unique<LookglassServer>(mainWindow);
        browser().setFileOpener([this](const QString& copy, QWidget*) { viewed = copy; });
        // A box would be a fault here (a failed View, a question whether to overwrite a file that
        // is as recorded): it is noted and closed, so that the test goes on.
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.append(box->text());
                box->reject();
            }
        });
        boxCloser.start(50);
    }
    ~NewestVersionAfterMovingTest() override
    {
        server.reset();
        ZBMainWindow::destroyInstance();
    }

    ZBMainWindow& window() { return ZBMainWindow::instance(); }
    HistoryBrowserWidget& browser() { return window().historyBrowserPage(); }
    QTreeView* list(const char* name) { return chxtest::formChild<QTreeView>(&browser(), name); }
    QToolButton* button(const char* name) { return chxtest::formChild<QToolButton>(&browser(), name); }

    // The call scripts/run makes once it has tracked the folder, and the file manager's
    // "History..." on a file.
    void askForTheHistoryOf(const fs::path& path)
    {
        auto call = std::async(std::launch::async, [text = path.string()] {
            return chxtest::runProgram({"busctl", "--user", "--timeout=60", "call", "com.quarnel.Chronodex.Lookglass",
                                        "/com/quarnel/Chronodex/ComGUI", "com.quarnel.Chronodex.IComGUI",
                                        "showHistoryBrowser", "s", text});
        });
        ASSERT_TRUE(chxtest::waitServing([&] { return call.wait_for(0s) == std::future_status::ready; }, LIMIT));
        const chxtest::ProgramResult answer = call.get();
        ASSERT_EQ(answer.exitCode, 0) << answer.output;
        ASSERT_TRUE(chxtest::waitForGui([&] {
            return window().isVisible() && browser().currentLocation().toString() == wide(path);
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // Waits until the newest revision holds what the folder holds.
    void recorded() { ASSERT_TRUE(chxtest::waitServing([&] { return differences().empty(); }, LIMIT)) << differences(); }
    void changeRecorded(const std::string& name, const std::string& content)
    {
        TestEnvironment::writeFile(folder / name, content);
        recorded();
        // The next change in a later second, so that each version has a time of its own.
        const std::time_t committed = std::time(nullptr);
        ASSERT_TRUE(chxtest::waitFor([&] { return std::time(nullptr) > committed; }, LIMIT));
    }
    std::string newestInRepository(const fs::path& path)
    {
        return chxtest::runProgram({"svn", "cat", "file://" + repository.string() + path.string()}).output;
    }

    // The selected row's copy as View hands it to the desktop; empty when none came.
    std::string viewSelected()
    {
        viewed.clear();
        const qsizetype boxesBefore = boxes.size();
        chxtest::click(button("viewButton"));
        EXPECT_TRUE(chxtest::waitForGui([&] { return !viewed.isEmpty() || boxes.size() > boxesBefore; }));
        return viewed.isEmpty() ? std::string() : TestEnvironment::readFile(fs::path(viewed.toStdString()));
    }
    QTreeView* fileVersions()
    {
        QTreeView* versions = list("fileHistoryList");
        EXPECT_TRUE(chxtest::waitForGui([&] { return versions->isVisible(); }));
        return versions;
    }

    ZBMainWindowTarget mainWindow;
    std::unique_ptr<LookglassServer> server;
    QString viewed;
    QStringList boxes;
    QTimer boxCloser;
};

TEST_F(NewestVersionAfterMovingTest, ViewAndRestoreTakeTheNewestVersionOfEachFileShown)
{
    TestEnvironment::writeFile(folder / "a.txt", "a one\n");
    TestEnvironment::writeFile(folder / "b.txt", "b one\n");
    ASSERT_EQ(trackWithSubfolders().code, 0);
    recorded();
    changeRecorded("a.txt", "a two\n");
    changeRecorded("b.txt", "b two\n");
    changeRecorded("a.txt", "a three\n");
    // A second tracked folder, with a file of one version.
    const fs::path other = environment.root() / "other";
    TestEnvironment::writeFile(other / "once.txt", "only\n");
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJobWithDefaults(FileLocation(wide(other)), id).code, 0);
    ASSERT_TRUE(chxtest::waitServing([&] { return newestInRepository(other / "once.txt") == "only\n"; }, LIMIT));

    askForTheHistoryOf(folder);
    // Every version, not only the tagged ones: then the point in time chosen is what View and
    // Restore act on.
    auto* taggedOnly = chxtest::formChild<QCheckBox>(&browser(), "showTaggedOnlyCheck");
    if (taggedOnly->isChecked())
        chxtest::clickCheckBox(taggedOnly);
    ASSERT_FALSE(taggedOnly->isChecked());

    // The file manager's "History..." on the file of the other folder: the first file shown.
    askForTheHistoryOf(other / "once.txt");
    ASSERT_EQ(fileVersions()->model()->rowCount(), 1);
    chxtest::clickCell(fileVersions(), 0, 1);
    EXPECT_EQ(viewSelected(), "only\n");

    // a.txt at its second version, from when b.txt was still "b one"; then b.txt's newest
    // version, its second too.
    askForTheHistoryOf(folder / "a.txt");
    ASSERT_EQ(fileVersions()->model()->rowCount(), 3);
    chxtest::clickCell(fileVersions(), 1, 1);
    EXPECT_EQ(viewSelected(), "a two\n");
    askForTheHistoryOf(folder / "b.txt");
    ASSERT_EQ(fileVersions()->model()->rowCount(), 2);
    chxtest::clickCell(fileVersions(), 0, 1);
    EXPECT_EQ(viewSelected(), "b two\n");

    chxtest::click(button("restoreButton"));
    recorded();
    EXPECT_EQ(TestEnvironment::readFile(folder / "b.txt"), "b two\n");
    EXPECT_EQ(newestInRepository(folder / "b.txt"), "b two\n");
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "a three\n");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

} // namespace
