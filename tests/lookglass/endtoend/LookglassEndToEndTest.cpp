// Chronodex with its window, nothing faked: the stand-in core server and Watchpost started by
// the private bus, Lookglass's main window served on the bus as the lookglass program serves it
// and asked for its pages and its tag dialog by a client, the way Signalbox's and the file
// manager's menus ask. A folder is tracked from the tracked folders page, files are written,
// changed, renamed and deleted on disk, the history browser is checked at every version against
// the repository, a past version is restored from it and tags are added in the tag dialog, asked
// for over the bus and from the browser. Every step in the window is done through its widgets,
// with real mouse and key events.
#include "EndToEndTest.h"
#include "ModalBoxDriver.h"
#include "ModalSteps.h"
#include "RunProgram.h"
#include "WaitServingQt.h"
#include "WidgetDriving.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/server/LookglassServer.h"
#include "lookglass/server/ZBMainWindowTarget.h"
#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QVersionSlider.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/RevisionDate.h"
#include "zbcommon/TimeUtil.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/TrackingOptions.h"

#include "platform/base/FileDescriptor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;

// A client of Lookglass's bus interface on a thread of its own, with one delegate for all its
// requests, as a Signalbox menu keeps its connection to the window it opened.
class WindowClient {
public:
    WindowClient()
        : thread_([this] { serve(); })
    {
    }
    ~WindowClient()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Answers once the request has been answered; the caller serves its own events meanwhile.
    void request(std::function<void(GUIDelegate&)> call)
    {
        std::packaged_task<void(GUIDelegate&)> task(std::move(call));
        auto done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        ASSERT_TRUE(chxtest::waitForGui([&] { return done.wait_for(0s) == std::future_status::ready; }))
            << "the window never answered";
        done.get();
    }

private:
    void serve()
    {
        GUIDelegate gui;
        for (;;) {
            std::packaged_task<void(GUIDelegate&)> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task(gui);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void(GUIDelegate&)>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// Lands the user's write while the core server restores a folder: once the restore's first
// staging folder appears in the folder, the write is made. The restore has checked the folder by
// then and goes through its items in name order, so an item named after all the others that it
// replaces is met changed.
class WriteWhileRestoring {
public:
    WriteWhileRestoring(const fs::path& folder, std::function<void()> write)
        : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), write_(std::move(write))
    {
        EXPECT_TRUE(inotify_.valid());
        EXPECT_GE(::inotify_add_watch(inotify_.get(), folder.c_str(), IN_CREATE), 0);
        thread_ = std::thread([this] { watch(); });
    }
    ~WriteWhileRestoring()
    {
        stopping_ = true;
        thread_.join();
    }
    WriteWhileRestoring(const WriteWhileRestoring&) = delete;
    WriteWhileRestoring& operator=(const WriteWhileRestoring&) = delete;

    bool written() const { return written_; }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[4096];
        while (!stopping_ && !written_) {
            pollfd ready{inotify_.get(), POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with(".chronodex-") && !written_) {
                    write_();
                    written_ = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    platform::FileDescriptor inotify_;
    std::function<void()> write_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> written_{false};
    std::thread thread_;
};

class LookglassEndToEndTest : public chxtest::EndToEndTest {
protected:
    LookglassEndToEndTest()
    {
        bus.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        // The repository comes with the setup, before anyone opens the window.
        EXPECT_TRUE(admin.createNewRepository(FileLocation(wide(repository))));
        fs::create_directories(folder);
        ZBMainWindow::instance().resize(1000, 640);
        server = std::make_unique<LookglassServer>(mainWindow);
    }
    ~LookglassEndToEndTest() override
    {
        client.reset();
        server.reset();
        ZBMainWindow::destroyInstance();
    }

    ZBMainWindow& window() { return ZBMainWindow::instance(); }
    QWidget* currentPage()
    {
        return window().findChild<QStackedWidget*>(QStringLiteral("stackedCentralWidget"))->currentWidget();
    }
    template <typename Widget>
    Widget* browserChild(const char* name)
    {
        return chxtest::formChild<Widget>(&window().historyBrowserPage(), name);
    }

    // --- the tracked folders page

    // Its rows as "Name|Path|Tracking".
    QStringList folderRows()
    {
        QStringList rows;
        auto* list = chxtest::formChild<QTreeWidget>(&window().foldersPage(), "folderList");
        for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            rows.append(row->text(1) + QLatin1Char('|') + row->text(2) + QLatin1Char('|') + row->text(3));
        }
        return rows;
    }
    void trackFromTheFoldersPage(const fs::path& path)
    {
        chxtest::ModalSteps modal;
        modal.then([&](QWidget* dialog) {
            chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "folderEdit"), QString::fromStdString(path.string()));
            chxtest::click(chxtest::formChild<QPushButton>(dialog, "okButton"));
        });
        chxtest::click(chxtest::formChild<QToolButton>(&window().foldersPage(), "addButton"));
        ASSERT_TRUE(chxtest::waitForGui([&] { return modal.allDone(); }));
    }
    void browseFromTheFoldersPage()
    {
        auto* list = chxtest::formChild<QTreeWidget>(&window().foldersPage(), "folderList");
        chxtest::clickCell(list, 0, 1);
        chxtest::click(chxtest::formChild<QToolButton>(&window().foldersPage(), "openButton"));
    }

    // --- the disk and the repository

    // Waits until the newest revision holds what the folder holds, and until the clock has
    // moved past that revision's second, so that the next one has a time of its own.
    int recorded()
    {
        EXPECT_TRUE(chxtest::waitServing([&] { return differences().empty(); }, LIMIT)) << differences();
        const int revision = youngestRevision();
        const std::int64_t made = revisionDate(revision);
        EXPECT_TRUE(chxtest::waitFor([&] { return std::time(nullptr) > made; }, LIMIT));
        return revision;
    }
    int youngestRevision() { return std::stoi(chxtest::runProgramOrThrow({"svnlook", "youngest", repository.string()})); }
    // The folder's revisions as the core server lists them, oldest first.
    std::vector<RevisionInfo> folderRevisions()
    {
        std::vector<RevisionInfo> revisions;
        RepositoryBrowserDelegate().getAllDirectoryRevisions(TrackedObjectRecord(wide(folder)), revisions);
        std::sort(revisions.begin(), revisions.end(),
                  [](const RevisionInfo& a, const RevisionInfo& b) { return a.getRevision() < b.getRevision(); });
        return revisions;
    }
    std::int64_t revisionDate(int revision)
    {
        for (const RevisionInfo& info : folderRevisions())
            if (info.getRevision() == revision)
                return info.getDate();
        ADD_FAILURE() << "the folder has no revision " << revision;
        return 0;
    }
    std::string repositoryUrl(const fs::path& path, int revision) const
    {
        return "file://" + repository.string() + path.string() + "@" + std::to_string(revision);
    }
    std::string repositoryText(const fs::path& path, int revision)
    {
        return chxtest::runProgramOrThrow({"svn", "cat", repositoryUrl(path, revision)});
    }
    std::set<QString> repositoryNames(int revision)
    {
        std::istringstream listing(chxtest::runProgramOrThrow({"svn", "ls", repositoryUrl(folder, revision)}));
        std::set<QString> names;
        for (std::string line; std::getline(listing, line);)
            if (!line.empty())
                names.insert(QString::fromStdString(line));
        return names;
    }

    // --- the history browser page

    QTreeView* folderList() { return browserChild<QTreeView>("dirHistoryList"); }
    QVersionSlider* slider() { return browserChild<QVersionSlider>("versionSlider"); }
    // The names its folder list shows as present at the chosen point, and their tags.
    std::set<QString> presentNames()
    {
        std::set<QString> names;
        const QAbstractItemModel* model = folderList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->flags(model->index(row, 1)) & Qt::ItemIsSelectable)
                names.insert(model->index(row, 1).data().toString());
        return names;
    }
    int folderRowOf(const QString& name)
    {
        const QAbstractItemModel* model = folderList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 1).data().toString() == name)
                return row;
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    QString tagOf(const QString& name) { return folderList()->model()->index(folderRowOf(name), 3).data().toString(); }
    // The date and time the page's editors show, as a revision time.
    std::int64_t shownDate()
    {
        const QDateTime shown(browserChild<QDateComboBox>("dateBox")->date(), browserChild<QTimeEdit>("timeEdit")->time());
        return shown.toSecsSinceEpoch();
    }
    void showAllVersions()
    {
        auto* check = browserChild<QCheckBox>("showTaggedOnlyCheck");
        if (check->isChecked())
            chxtest::clickCheckBox(check);
    }
    void goToVersion(int version)
    {
        while (slider()->value() > version)
            chxtest::click(browserChild<QToolButton>("previousButton"));
        while (slider()->value() < version)
            chxtest::click(browserChild<QToolButton>("nextButton"));
    }

    ZBMainWindowTarget mainWindow;
    std::unique_ptr<LookglassServer> server;
    std::unique_ptr<WindowClient> client = std::make_unique<WindowClient>();
};

TEST_F(LookglassEndToEndTest, AFolderTrackedFromTheWindowIsBrowsedRestoredAndTaggedThroughIt)
{
    TestEnvironment::writeFile(folder / "notes.txt", "first notes\n");

    // Signalbox's "Tracked Folders": the window shows that page, with no folder yet.
    client->request([](GUIDelegate& gui) { gui.showFoldersManagement(); });
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    EXPECT_EQ(currentPage(), &window().foldersPage());
    EXPECT_TRUE(folderRows().isEmpty());

    trackFromTheFoldersPage(folder);
    const QString path = QString::fromStdString(folder.string());
    ASSERT_TRUE(chxtest::waitForGui([&] { return folderRows() == QStringList{"docs|" + path + "|active"}; }))
        << folderRows().join(QLatin1Char('\n')).toStdString();

    // Changes on disk, each recorded by Watchpost and the core server as a revision.
    std::vector<int> revisions{recorded()};
    TestEnvironment::writeFile(folder / "report.txt", "draft\n");
    revisions.push_back(recorded());
    TestEnvironment::writeFile(folder / "report.txt", "final version\n");
    revisions.push_back(recorded());
    fs::rename(folder / "notes.txt", folder / "minutes.txt");
    revisions.push_back(recorded());
    fs::remove(folder / "report.txt");
    revisions.push_back(recorded());
    ASSERT_TRUE(std::is_sorted(revisions.begin(), revisions.end()));
    ASSERT_EQ(std::set<int>(revisions.begin(), revisions.end()).size(), revisions.size());
    const int draft = revisions[1];
    EXPECT_EQ(repositoryText(folder / "report.txt", draft), "draft\n");
    EXPECT_EQ(repositoryText(folder / "report.txt", revisions[2]), "final version\n");
    EXPECT_EQ(repositoryText(folder / "minutes.txt", revisions[3]), "first notes\n");

    // "Browse" on the page: the history browser opens on the folder, one version per revision
    // of the folder (each change above among them), each showing what the repository held then,
    // at the revision's own date and time.
    std::vector<int> history;
    for (const RevisionInfo& info : folderRevisions())
        history.push_back(info.getRevision());
    for (int revision : revisions)
        ASSERT_NE(std::find(history.begin(), history.end(), revision), history.end()) << "r" << revision;
    browseFromTheFoldersPage();
    ASSERT_TRUE(chxtest::waitForGui([&] { return currentPage() == &window().historyBrowserPage(); }));
    showAllVersions();
    ASSERT_TRUE(chxtest::waitForGui([&] { return slider()->middle()->maximum() + 1 == int(history.size()); }))
        << "versions shown: " << slider()->middle()->maximum() + 1;
    for (int version = int(history.size()) - 1; version >= 0; --version) {
        goToVersion(version);
        const int revision = history[std::size_t(version)];
        EXPECT_EQ(presentNames(), repositoryNames(revision)) << "version " << version << ", r" << revision;
        // The newest version stands for now; every other for the moment its revision was made.
        if (version + 1 == int(history.size())) {
            EXPECT_GE(shownDate(), revisionDate(revision));
            EXPECT_LE(shownDate(), std::int64_t(std::time(nullptr)));
        } else {
            EXPECT_EQ(shownDate(), revisionDate(revision)) << "version " << version << ", r" << revision;
        }
    }

    // The draft of the report, deleted since, restored from its version: on disk and recorded.
    goToVersion(int(std::find(history.begin(), history.end(), draft) - history.begin()));
    QTimer answerOutOfSync;
    answerOutOfSync.setInterval(20);
    QObject::connect(&answerOutOfSync, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            chxtest::ModalSteps::pressButton(box, QStringLiteral("Restore"));
    });
    answerOutOfSync.start();
    chxtest::clickCell(folderList(), folderRowOf(QStringLiteral("report.txt")), 1);
    chxtest::click(browserChild<QToolButton>("restoreButton"));
    answerOutOfSync.stop();
    ASSERT_TRUE(fs::exists(folder / "report.txt")) << "the restore put nothing on disk";
    EXPECT_EQ(TestEnvironment::readFile(folder / "report.txt"), "draft\n");
    const int restored = recorded();
    EXPECT_GT(restored, revisions.back());
    EXPECT_EQ(repositoryText(folder / "report.txt", restored), "draft\n");
    ASSERT_TRUE(chxtest::waitForGui([&] {
        QTest::keyClick(&window(), Qt::Key_F5);
        return slider()->middle()->maximum() + 1 == int(history.size()) + 1;
    })) << "the restore is not in the history";
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(presentNames(), repositoryNames(restored));

    // The file manager's "Tag current...": the tag dialog for the minutes, answered at once,
    // typed into and confirmed; the browser then shows the tag.
    {
        chxtest::ModalSteps tagging;
        tagging.then([](QWidget* dialog) {
            chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "tagEdit"), QStringLiteral("handed in"));
            chxtest::click(chxtest::formChild<QPushButton>(dialog, "okButton"));
        });
        client->request([&](GUIDelegate& gui) { gui.showTagDialog(FileLocation(wide(folder / "minutes.txt"))); });
        ASSERT_TRUE(chxtest::waitForGui([&] { return tagging.allDone(); })) << "the tag dialog never showed";
    }
    client->request([&](GUIDelegate& gui) { gui.showHistoryBrowser(FileLocation(wide(folder))); });
    ASSERT_TRUE(chxtest::waitForGui([&] {
        QTest::keyClick(&window(), Qt::Key_F5);
        return tagOf(QStringLiteral("minutes.txt")) == QStringLiteral("handed in");
    })) << "the tag does not show: '" << tagOf(QStringLiteral("minutes.txt")).toStdString() << "'";

    // The browser's own "Tag...": the restored report at the newest version.
    chxtest::ModalSteps taggingInTheBrowser;
    taggingInTheBrowser.then([](QWidget* dialog) {
        chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "tagEdit"), QStringLiteral("draft again"));
        chxtest::click(chxtest::formChild<QPushButton>(dialog, "okButton"));
    });
    ASSERT_EQ(slider()->value(), slider()->middle()->maximum());
    chxtest::clickCell(folderList(), folderRowOf(QStringLiteral("report.txt")), 1);
    chxtest::click(browserChild<QToolButton>("tagButton"));
    ASSERT_TRUE(chxtest::waitForGui([&] { return taggingInTheBrowser.allDone(); })) << "the tag dialog never showed";
    ASSERT_TRUE(chxtest::waitForGui([&] { return tagOf(QStringLiteral("report.txt")) == QStringLiteral("draft again"); }))
        << "the tag does not show: '" << tagOf(QStringLiteral("report.txt")).toStdString() << "'";
    EXPECT_EQ(tagOf(QStringLiteral("minutes.txt")), QStringLiteral("handed in"));

    EXPECT_EQ(TestEnvironment::readFile(folder / "minutes.txt"), "first notes\n");
    EXPECT_TRUE(differences().empty()) << differences();
}

// The window kept open beside the user's work, nothing done in it: the tracked folders page
// follows the tray's "Pause all" and "Resume all", and the history browser at its newest point
// shows each change Watchpost reports (the window asks the core server every few seconds while
// it is in sight).
TEST_F(LookglassEndToEndTest, AnOpenPageFollowsWhatChangesElsewhere)
{
    TestEnvironment::writeFile(folder / "notes.txt", "first notes\n");
    client->request([](GUIDelegate& gui) { gui.showFoldersManagement(); });
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    trackFromTheFoldersPage(folder);
    const QString row = "docs|" + QString::fromStdString(folder.string()) + "|";
    ASSERT_TRUE(chxtest::waitForGui([&] { return folderRows() == QStringList{row + "active"}; }));
    recorded();

    // How long the page took to show it, for the log: the user is promised a few seconds.
    const auto followed = [&](const std::string& what, const std::function<bool()>& shown) {
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_TRUE(chxtest::waitForGui(shown)) << what << " never showed";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        std::printf("%s: shown after %.1f s\n", what.c_str(), seconds);
        RecordProperty(what, std::to_string(seconds));
    };
    TrackingJobManagerDelegate tray;
    tray.pauseAllTrackingJobs();
    followed("paused by the tray", [&] { return folderRows() == QStringList{row + "paused"}; });
    tray.resumeAllTrackingJobs();
    followed("resumed by the tray", [&] { return folderRows() == QStringList{row + "active"}; });
    recorded();

    browseFromTheFoldersPage();
    ASSERT_TRUE(chxtest::waitForGui([&] { return currentPage() == &window().historyBrowserPage(); }));
    showAllVersions();
    const int versions = slider()->middle()->maximum() + 1;
    ASSERT_EQ(slider()->value(), versions - 1);
    TestEnvironment::writeFile(folder / "report.txt", "draft\n");
    followed("a new file recorded", [&] {
        return slider()->middle()->maximum() + 1 == versions + 1 && presentNames().count(QStringLiteral("report.txt")) == 1;
    });
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(presentNames(), repositoryNames(recorded()));
}

// A folder's restore that meets the user's write to one of its files restores the others, leaves
// that one as the user wrote it and records only what it restored; the window says so in words
// and shows the new version, and the write is recorded as a change of its own.
TEST_F(LookglassEndToEndTest, AFolderRestoredOnlyInPartSaysWhatItLeftAndShowsTheNewVersion)
{
    // Enough items before z.txt that the write lands long before the restore reaches it.
    constexpr int restoredFirst = 300;
    auto itemName = [](int i) { return "m" + std::to_string(1000 + i) + ".txt"; };
    const fs::path box = folder / "box";
    for (int i = 0; i < restoredFirst; ++i)
        TestEnvironment::writeFile(box / itemName(i), "first " + std::to_string(i) + "\n");
    TestEnvironment::writeFile(box / "z.txt", "z first\n");
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    int job = 0;
    ASSERT_EQ(jobs.createTrackingJob(FileLocation(wide(folder)), recursive, job).code, 0);
    recorded();
    // The folder's list has a version for each change of its own items: the one the restore
    // goes back to, in a second of its own.
    TestEnvironment::writeFile(folder / "version.txt", "first\n");
    const int first = recorded();

    // Every item changed in one revision: the job paused meanwhile catches up when resumed.
    jobs.pauseTrackingJob(job);
    for (int i = 0; i < restoredFirst; ++i)
        TestEnvironment::writeFile(box / itemName(i), "second " + std::to_string(i) + "\n");
    TestEnvironment::writeFile(box / "z.txt", "z second\n");
    TestEnvironment::writeFile(folder / "version.txt", "second\n");
    jobs.resumeTrackingJob(job);
    const int second = recorded();
    ASSERT_GT(second, first);

    client->request([](GUIDelegate& gui) { gui.showFoldersManagement(); });
    ASSERT_TRUE(chxtest::waitForGui([&] {
        return window().isVisible() && folderRows().size() == 1 && folderRows()[0].endsWith(QStringLiteral("|active"));
    })) << folderRows().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(chxtest::waitForGui([&] {
        browseFromTheFoldersPage();
        return currentPage() == &window().historyBrowserPage();
    }));
    showAllVersions();
    // The version before the newest: the folder as it was after the first revision.
    ASSERT_TRUE(chxtest::waitForGui([&] {
        QTest::keyClick(&window(), Qt::Key_F5);
        return slider()->middle()->maximum() >= 2;
    })) << "versions shown: " << slider()->middle()->maximum() + 1;
    goToVersion(slider()->middle()->maximum() - 1);
    ASSERT_EQ(shownDate(), revisionDate(first));

    chxtest::ModalBoxDriver boxes;
    boxes.press(QStringLiteral("OK"));
    {
        WriteWhileRestoring edit(box, [&] { TestEnvironment::writeFile(box / "z.txt", "the user's edit\n"); });
        chxtest::clickCell(folderList(), folderRowOf(QStringLiteral("box")), 1);
        chxtest::click(browserChild<QToolButton>("restoreButton"));
        ASSERT_TRUE(edit.written()) << "the restore made no staging folder";
    }

    // The window says in words what happened and which item it left, and shows the new version.
    ASSERT_EQ(boxes.seen().size(), 1);
    const QString told = boxes.seen()[0].text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("The folder \"box\" was restored only in part.\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString((box / "z.txt").string())
                              + QStringLiteral(" was left as it is: it was changed while the restore ran.")))
        << told.toStdString();
    EXPECT_EQ(boxes.seen()[0].buttons, QStringList{"OK"});
    // Reloaded: the newest version is selected again.
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum()) << "the list was not reloaded";

    // On disk: everything else as it was then, z.txt as the user wrote it.
    for (int i = 0; i < restoredFirst; ++i)
        ASSERT_EQ(TestEnvironment::readFile(box / itemName(i)), "first " + std::to_string(i) + "\n") << itemName(i);
    EXPECT_EQ(TestEnvironment::readFile(box / "z.txt"), "the user's edit\n");

    // In the history: one revision of exactly the restored items, then the edit on its own.
    const int newest = recorded();
    auto messageOf = [&](int revision) {
        return chxtest::runProgramOrThrow({"svnlook", "log", "-r", std::to_string(revision), repository.string()});
    };
    std::vector<int> restores;
    for (int revision = second + 1; revision <= newest; ++revision)
        if (messageOf(revision) == "7:restored\n")
            restores.push_back(revision);
    ASSERT_EQ(restores.size(), 1u);
    const std::string restoredPaths = chxtest::runProgramOrThrow(
        {"svnlook", "changed", "-r", std::to_string(restores.front()), repository.string()});
    EXPECT_EQ(std::count(restoredPaths.begin(), restoredPaths.end(), '\n'), restoredFirst) << restoredPaths;
    EXPECT_EQ(restoredPaths.find("z.txt"), std::string::npos) << restoredPaths;
    EXPECT_EQ(repositoryText(box / "z.txt", newest), "the user's edit\n");
    EXPECT_EQ(messageOf(newest), "1:modified\n");
}

} // namespace
