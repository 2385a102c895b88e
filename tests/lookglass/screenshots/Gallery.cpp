// Renders Chronodex's window from a real repository into PNG files for docs/gallery.md
// (scripts/screenshots runs it offscreen). The stand-in core server and Watchpost run on a
// private bus in a home of their own; a demo folder is tracked, changed in a few steps and
// tagged, and the window's pages, the history browser at a past version and the dialogs are
// shown and grabbed as a user would see them.
#include "FolderComparison.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"
#include "lookglass/dialogs/MoveRepositoryDialog.h"
#include "lookglass/dialogs/StartTrackingDialog.h"
#include "lookglass/dialogs/TagDialogWidget.h"
#include "lookglass/dialogs/TrackingOptionsDialog.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/pages/ConfigWidget.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::wstring wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

// Serves Qt's events while it waits, so that the window's calls and timers go on.
bool waitServing(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
{
    return chxtest::waitFor(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        limit, 20ms);
}

// A demo folder with a short history: tracked, then changed one step at a time, each step a
// revision of its own second.
class DemoHistory {
public:
    explicit DemoHistory(chxtest::TestEnvironment& environment)
        : folder(environment.home() / "Chronodex Demo")
        , environment_(environment)
    {
        bus_.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        bus_.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
    }

    void build()
    {
        write("Holiday plan.txt", "Day 1: train to the coast\nDay 2: boat trip\n");
        write("Budget 2026.ods", "travel 420\nhotel 610\n");
        write("notes.md", "# Ideas\n- lighthouse\n");
        write("Photos/beach.jpg", "not really a picture\n");
        if (!SystemAdminDelegate().createNewRepository(FileLocation(wide(repository()))))
            throw std::runtime_error("the core server did not create the repository");
        TrackingOptions recursive;
        recursive.getFilterList().setTrackRecursively(true);
        int id = 0;
        if (TrackingJobManagerDelegate().createTrackingJob(FileLocation(wide(folder)), recursive, id).code != 0)
            throw std::runtime_error("the core server did not track the demo folder");
        recorded();
        step([&] { write("Holiday plan.txt", "Day 1: train to the coast\nDay 2: boat trip\nDay 3: museum\n"); });
        step([&] { write("Packing list.txt", "swimsuit\nsun cream\n"); });
        step([&] { fs::remove(folder / "notes.md"); });
        step([&] { fs::rename(folder / "Budget 2026.ods", folder / "Budget 2026 final.ods"); });
        step([&] {
            TrackedObjectManagerDelegate().addTag(TrackedObjectRecord(wide(folder / "Holiday plan.txt")),
                                                  L"Sent to the family");
        });
        step([&] { write("Packing list.txt", "swimsuit\nsun cream\ncamera\n"); });
    }

    const fs::path folder;

private:
    fs::path repository() const { return environment_.dataHome() / "Chronodex/repository"; }

    void write(const fs::path& relative, const std::string& content)
    {
        chxtest::TestEnvironment::writeFile(folder / relative, content);
    }
    void step(const std::function<void()>& change)
    {
        change();
        recorded();
    }
    // Until the newest revision holds what the folder holds, and the clock has passed its second.
    void recorded()
    {
        const auto scratch = environment_.tempDir() / "exported";
        if (!waitServing([&] { return chxtest::differencesFromNewestRevision(repository(), folder, scratch).empty(); }))
            throw std::runtime_error("a change was not recorded");
        const std::time_t after = std::time(nullptr);
        waitServing([&] { return std::time(nullptr) > after; });
    }

    chxtest::TestEnvironment& environment_;
    chxtest::PrivateBus bus_;
};

class Shooter {
public:
    explicit Shooter(QDir folder)
        : folder_(std::move(folder))
    {
    }

    void shoot(QWidget& widget, const QString& name)
    {
        waitServing([] { return false; }, 300ms); // paint and settle
        const QString path = folder_.filePath(name + QStringLiteral(".png"));
        const bool saved = widget.grab().save(path);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        ok = ok && saved;
    }

    // The window with the dialog over it where the dialog opened, as the user sees the two.
    void shootOver(QWidget& window, QWidget& dialog, const QString& name)
    {
        waitServing([] { return false; }, 300ms);
        QPixmap picture = window.grab();
        {
            QPainter painter(&picture);
            const QPoint place = dialog.geometry().topLeft() - window.geometry().topLeft();
            painter.drawPixmap(place, dialog.grab());
            // No window manager draws a frame offscreen: a line shows where the dialog ends.
            painter.setPen(QColor(90, 90, 90));
            painter.drawRect(QRect(place, dialog.size()).adjusted(-1, -1, 0, 0));
        }
        const QString path = folder_.filePath(name + QStringLiteral(".png"));
        const bool saved = picture.save(path);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        ok = ok && saved;
    }

    bool ok = true;

private:
    QDir folder_;
};

template <typename Widget>
Widget* child(QObject* parent, const char* name)
{
    auto* found = parent->findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no widget ") + name);
    return found;
}

// The dialogs over the window, where each opens: tracking a folder (" Add..." on the tracked
// folders page, with its options opened too), a folder's options ("Options..."), and on the
// configuration page the default options and moving the repository.
void shootDialogs(Shooter& shooter, ZBMainWindow& window, const fs::path& folder)
{
    // The options an installation sets up: "New*" and "Neu*" (new, unnamed files) not tracked.
    TrackingOptions defaults = TrackingJobManagerDelegate().getDefaultTrackingOptions();
    for (const wchar_t* unnamed : {L"New*", L"Neu*"}) {
        auto rule = boost::make_shared<FileNameFilterCriteria>();
        rule->setPattern(unnamed);
        rule->setInclude(false);
        defaults.getFilterList().addFilter(rule);
    }
    {
        StartTrackingDialog start(&window.foldersPage());
        start.setOptions(defaults);
        child<QLineEdit>(&start, "folderEdit")->setText(QString::fromStdString((folder.parent_path() / "Documents").string()));
        start.show();
        // As it runs: fitted to its content a moment after it opened.
        QMetaObject::invokeMethod(&start, "resizeAccordingOptionsCallback");
        shooter.shootOver(window, start, QStringLiteral("start-tracking-dialog"));
        child<QToolButton>(&start, "optionsButton")->click();
        QMetaObject::invokeMethod(&start, "resizeAccordingOptionsCallback");
        shooter.shootOver(window, start, QStringLiteral("start-tracking-dialog-options"));
    }
    {
        TrackingOptionsDialog options(&window.foldersPage());
        options.setOptions(TrackingJobManagerDelegate().getTrackingJob(FileLocation(wide(folder))).getOptions());
        options.show();
        shooter.shootOver(window, options, QStringLiteral("tracking-options-dialog"));
    }
    window.showConfiguration();
    {
        DefaultTrackingOptionsDialog defaultsDialog(&window.configurationPage());
        defaultsDialog.setOptions(defaults);
        defaultsDialog.show();
        shooter.shootOver(window, defaultsDialog, QStringLiteral("default-options-dialog"));
    }
    {
        MoveRepositoryDialog move(SystemAdminDelegate().getRepositoryPath(), &window.configurationPage());
        move.show();
        shooter.shootOver(window, move, QStringLiteral("move-repository-dialog"));
    }
}

void shootWindow(Shooter& shooter, const fs::path& folder)
{
    // The size the window opens at on the screen it is given, as a user's does.
    ZBMainWindow& window = ZBMainWindow::instance();

    window.showFoldersManagement();
    auto* jobs = child<QTreeWidget>(&window.foldersPage(), "folderList");
    if (jobs->topLevelItemCount() > 0)
        jobs->setCurrentItem(jobs->topLevelItem(0));
    shooter.shoot(window, QStringLiteral("tracked-folders"));

    window.setPath(FileLocation(wide(folder)));
    window.showHistoryBrowser();
    HistoryBrowserWidget& browser = window.historyBrowserPage();
    auto* taggedOnly = child<QCheckBox>(&browser, "showTaggedOnlyCheck");
    if (taggedOnly->isChecked())
        taggedOnly->click();
    shooter.shoot(window, QStringLiteral("history-browser"));

    // Three steps back: the notes are still there, the packing list is new.
    for (int step = 0; step < 4; ++step)
        child<QAbstractButton>(&browser, "previousButton")->click();
    auto* list = child<QTreeView>(&browser, "dirHistoryList");
    list->setCurrentIndex(list->model()->index(0, 1));
    shooter.shoot(window, QStringLiteral("history-browser-past-version"));

    taggedOnly->click();
    shooter.shoot(window, QStringLiteral("history-browser-tagged-only"));
    taggedOnly->click();

    window.setPath(FileLocation(wide(folder / "Packing list.txt")));
    window.showHistoryBrowser();
    shooter.shoot(window, QStringLiteral("file-history"));

    window.showConfiguration();
    shooter.shoot(window, QStringLiteral("configuration"));
    window.showInfo();
    shooter.shoot(window, QStringLiteral("about"));

    TagDialogWidget tag(FileLocation(wide(folder / "Packing list.txt")), &window);
    tag.show();
    child<QLineEdit>(&tag, "tagEdit")->setText(QStringLiteral("Final list"));
    shooter.shoot(tag, QStringLiteral("tag-dialog"));
    tag.hide();

    window.showFoldersManagement();
    shootDialogs(shooter, window, folder);
    window.hide();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNG files>\n", argv[0]);
        return 2;
    }
    chxtest::TestEnvironment environment;
    QApplication application(argc, argv);
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        PathUtil::forgetCachedPaths();
        DemoHistory demo(environment);
        demo.build();
        Shooter shooter(folder);
        shootWindow(shooter, demo.folder);
        ZBMainWindow::destroyInstance();
        return shooter.ok ? 0 : 1;
    } catch (const std::exception& error) {
        ZBMainWindow::destroyInstance();
        std::fprintf(stderr, "lookglass_gallery: %s\n", error.what());
        return 1;
    }
}
