/*
 * Builds a real tracked folder and its history, reads the repository back, and drives the history
 * browser page over it. The constructor registers the core server program on the private bus.
 * track() creates the repository and the tracking job. Each *Recorded helper then makes one change
 * through recorded(), which returns only after a newer folder revision exists and the clock has
 * moved to a later second. folderRevisions() and the svn-based readers check what was stored.
 * openPage() must run before any widget accessor, since those search `page` by form name.
 */
#include "BrowserOnTheCoreServer.h"

#include "RunProgram.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeView>

#include <algorithm>
#include <ctime>
#include <sstream>

namespace fs = std::filesystem;

namespace chxtest {

// Cached paths are dropped here and again in the destructor, so none carry from one test to the
// next.
BrowserOnTheCoreServer::BrowserOnTheCoreServer()
{
    PathUtil::forgetCachedPaths();
    fs::create_directories(folder);
    // The delegates used below go through this bus, so the service is registered before any of
    // them runs.
    bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
}

BrowserOnTheCoreServer::~BrowserOnTheCoreServer()
{
    // The page is destroyed explicitly, so it goes before the cached paths are dropped and before
    // the bus and environment members.
    page.reset();
    PathUtil::forgetCachedPaths();
}

std::wstring BrowserOnTheCoreServer::wide(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

QString BrowserOnTheCoreServer::text(const fs::path& path) { return QString::fromStdString(path.string()); }

// Waits up to 60 seconds for the first folder revision. It then waits for the clock's second to
// change, so the next revision's date is later.
void BrowserOnTheCoreServer::track()
{
    SystemAdminDelegate admin;
    ASSERT_TRUE(admin.createNewRepository(FileLocation(wide(repository))));
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    TrackingJobManagerDelegate jobs;
    int id = 0;
    ASSERT_EQ(jobs.createTrackingJob(FileLocation(wide(folder)), recursive, id).code, 0);
    // newestRevision() is 0 until a revision exists, so any value above 0 means the first commit
    // has been recorded.
    ASSERT_TRUE(waitFor([&] { return newestRevision() > 0; }, std::chrono::seconds(60)));
    const std::time_t committed = std::time(nullptr);
    ASSERT_TRUE(waitFor([&] { return std::time(nullptr) > committed; }, std::chrono::seconds(5)));
}

// The revision count is read before the change, so only a revision added after it ends the wait.
// std::time counts whole seconds, so the second wait keeps two revisions from sharing a date.
void BrowserOnTheCoreServer::recorded(const std::function<void()>& change)
{
    const int before = newestRevision();
    change();
    ASSERT_TRUE(waitFor([&] { return newestRevision() > before; }, std::chrono::seconds(60)));
    const std::time_t committed = std::time(nullptr);
    ASSERT_TRUE(waitFor([&] { return std::time(nullptr) > committed; }, std::chrono::seconds(5)));
}

void BrowserOnTheCoreServer::writeRecorded(const fs::path& relative, const std::string& content)
{
    recorded([&] {
        TestEnvironment::writeFile(folder / relative, content);
        // Each change is written to disk and then reported through the event handler.
        FSEventHandlerDelegate().notifyChanged(wide(folder / relative));
    });
}

void BrowserOnTheCoreServer::addRecorded(const fs::path& relative, const std::string& content)
{
    recorded([&] {
        TestEnvironment::writeFile(folder / relative, content);
        FSEventHandlerDelegate().notifyCreated(wide(folder / relative), false);
    });
}

void BrowserOnTheCoreServer::removeRecorded(const fs::path& relative)
{
    recorded([&] {
        fs::remove_all(folder / relative);
        FSEventHandlerDelegate().notifyDeleted(wide(folder / relative));
    });
}

void BrowserOnTheCoreServer::renameRecorded(const fs::path& from, const fs::path& to)
{
    recorded([&] {
        fs::rename(folder / from, folder / to);
        FSEventHandlerDelegate().notifyRenamed(wide(folder / from), wide(folder / to));
    });
}

void BrowserOnTheCoreServer::tagRecorded(const fs::path& relative, const std::wstring& tag)
{
    recorded([&] {
        // An empty relative path tags the tracked folder itself.
        const fs::path path = relative.empty() ? folder : folder / relative;
        TrackedObjectManagerDelegate objects;
        EXPECT_TRUE(objects.addTag(TrackedObjectRecord(wide(path)), tag));
    });
}

// Starts with three files, then records six changes, each one a new revision: a write, an add, a
// delete, a rename, a tag and another write.
void BrowserOnTheCoreServer::buildHistory()
{
    TestEnvironment::writeFile(folder / "a.txt", "one\n");
    TestEnvironment::writeFile(folder / "c.txt", "sea\n");
    TestEnvironment::writeFile(folder / "sub/b.txt", "bee\n");
    track();
    writeRecorded("a.txt", "two\n");
    addRecorded("d.txt", "dee\n");
    removeRecorded("c.txt");
    renameRecorded("d.txt", "e.txt");
    tagRecorded({}, L"release");
    writeRecorded("a.txt", "three\n");
}

std::vector<RevisionInfo> BrowserOnTheCoreServer::folderRevisions() const
{
    std::vector<RevisionInfo> revisions;
    RepositoryBrowserDelegate browser;
    browser.getAllDirectoryRevisions(TrackedObjectRecord(wide(folder)), revisions);
    // Sorted by revision number, so the last element is the newest.
    std::sort(revisions.begin(), revisions.end(),
              [](const RevisionInfo& a, const RevisionInfo& b) { return a.getRevision() < b.getRevision(); });
    return revisions;
}

int BrowserOnTheCoreServer::newestRevision() const
{
    const std::vector<RevisionInfo> revisions = folderRevisions();
    return revisions.empty() ? 0 : revisions.back().getRevision();
}

// The folder's revisions are oldest first, so the last one dated at or before `date` is the newest
// then. With revision 1 at 100 and revision 2 at 105, a date of 103 gives 1. A date before every
// revision gives 0.
int BrowserOnTheCoreServer::revisionAt(std::int64_t date) const
{
    int revision = 0;
    for (const RevisionInfo& info : folderRevisions()) {
        if (info.getDate() <= date)
            revision = info.getRevision();
    }
    return revision;
}

namespace {

std::string repositoryUrl(const fs::path& repository, const fs::path& item, int revision)
{
    return "file://" + repository.string() + item.string() + "@" + std::to_string(revision);
}

} // namespace

// svn ls prints one name per line with a trailing slash on folders. The slash is cut, so folder
// names compare like file names, and empty lines are skipped.
std::set<QString> BrowserOnTheCoreServer::repositoryNames(const fs::path& relative, int revision) const
{
    const fs::path item = relative.empty() ? folder : folder / relative;
    std::istringstream listing(
        runProgramOrThrow({"svn", "ls", "--non-interactive", repositoryUrl(repository, item, revision)}));
    std::set<QString> names;
    for (std::string line; std::getline(listing, line);) {
        if (!line.empty() && line.back() == '/')
            line.pop_back();
        if (!line.empty())
            names.insert(QString::fromStdString(line));
    }
    return names;
}

std::string BrowserOnTheCoreServer::repositoryContent(const fs::path& relative, int revision) const
{
    return runProgramOrThrow({"svn", "cat", "--non-interactive", repositoryUrl(repository, folder / relative, revision)});
}

HistoryBrowserWidget& BrowserOnTheCoreServer::openPage()
{
    // A new page replaces any earlier one. It is shown and exposed before refresh, as the main
    // window does.
    page = std::make_unique<HistoryBrowserWidget>();
    page->resize(900, 600);
    showAndExpose(*page);
    page->refresh();
    return *page;
}

QTreeView* BrowserOnTheCoreServer::folderList() const { return formChild<QTreeView>(page.get(), "dirHistoryList"); }
QTreeView* BrowserOnTheCoreServer::fileList() const { return formChild<QTreeView>(page.get(), "fileHistoryList"); }
QComboBox* BrowserOnTheCoreServer::folderBox() const { return formChild<QComboBox>(page.get(), "foldersComboBox"); }
QVersionSlider* BrowserOnTheCoreServer::slider() const { return formChild<QVersionSlider>(page.get(), "versionSlider"); }
QDateComboBox* BrowserOnTheCoreServer::dateBox() const { return formChild<QDateComboBox>(page.get(), "dateBox"); }
QTimeEdit* BrowserOnTheCoreServer::timeEdit() const { return formChild<QTimeEdit>(page.get(), "timeEdit"); }
QStackedWidget* BrowserOnTheCoreServer::stack() const
{
    return formChild<QStackedWidget>(page.get(), "stackedHistoryList");
}
QAbstractButton* BrowserOnTheCoreServer::button(const char* name) const
{
    return formChild<QAbstractButton>(page.get(), name);
}

// Only the rows of the folder list whose name cell is selectable count as present; the other rows
// are left out.
std::set<QString> BrowserOnTheCoreServer::presentNames() const
{
    std::set<QString> names;
    const QAbstractItemModel* model = folderList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex name = model->index(row, 1);
        if (model->flags(name) & Qt::ItemIsSelectable)
            names.insert(name.data().toString());
    }
    return names;
}

int BrowserOnTheCoreServer::folderRowOf(const QString& name) const
{
    const QAbstractItemModel* model = folderList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString() == name)
            return row;
    }
    // The failure is recorded but the test goes on; the caller gets -1.
    ADD_FAILURE() << "no row " << name.toStdString();
    return -1;
}

// Where the user sees the row: the list lays its rows out again after the sorted model moved them.
QPoint BrowserOnTheCoreServer::rowCentre(int row) const
{
    QCoreApplication::processEvents();
    return cellCentre(folderList(), row, 1);
}

// As the user does: a click on the first, Ctrl+clicks on the others.
void BrowserOnTheCoreServer::selectFolderRows(const QStringList& names)
{
    QTreeView* list = folderList();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QPoint at = rowCentre(folderRowOf(names[i]));
        // The first click replaces any selection; Ctrl adds each later row to it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
    }
}

void BrowserOnTheCoreServer::showAllVersions()
{
    auto* check = formChild<QCheckBox>(page.get(), "showTaggedOnlyCheck");
    // Clicks only when the state differs, so the box ends checked or unchecked as wanted whatever
    // it showed before.
    if (check->isChecked())
        clickCheckBox(check);
    ASSERT_FALSE(check->isChecked());
}

void BrowserOnTheCoreServer::showTaggedOnly()
{
    auto* check = formChild<QCheckBox>(page.get(), "showTaggedOnlyCheck");
    if (!check->isChecked())
        clickCheckBox(check);
    ASSERT_TRUE(check->isChecked());
}

void BrowserOnTheCoreServer::selectVersion(int version)
{
    // Steps only backwards. A version above the current one skips the loop and fails the
    // assertion.
    while (slider()->value() > version)
        click(button("previousButton"));
    ASSERT_EQ(slider()->value(), version);
}

void BrowserOnTheCoreServer::showFileList(const std::filesystem::path& relative)
{
    page->showPath(FileLocation(wide(folder / relative)));
    // showPath switches the page; the file list becomes visible only once the event loop has run.
    ASSERT_TRUE(waitForGui([&] { return fileList()->isVisible(); }));
}

QStringList BrowserOnTheCoreServer::enabledCommands() const
{
    QStringList enabled;
    // The buttons are checked in a fixed order, so the result compares directly as a list.
    for (const char* name : {"viewButton", "restoreButton", "tagButton", "historyButton"}) {
        if (button(name)->isEnabled())
            enabled << QString::fromLatin1(name);
    }
    return enabled;
}

} // namespace chxtest
