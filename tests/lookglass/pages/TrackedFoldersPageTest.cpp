// The tracked folders page on the real stand-in core server: rows and buttons per job state,
// and every command reaching the core server, with jobs changed outside the window meanwhile.
#include "ModalSteps.h"
#include "PageFixtures.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/widgets/QInfoFader.h"

#include "RunProgram.h"

#include "platform/base/HResult.h"
#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/FileUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::qtext;

// Column indices of the folder list: rows are found by the path in column 2, and the state text is
// read from column 3.
constexpr int PATH_COLUMN = 2;
constexpr int TRACKING_COLUMN = 3;

// Fixture on the real core server; its helpers find the page's widgets by object name and find
// rows by the full path text of their folder.
class TrackedFoldersPageTest : public chxtest::OnTheCoreServer {
protected:
    AdminFolderView& page() { return window().foldersPage(); }
    QTreeWidget* list() { return page().findChild<QTreeWidget*>(QStringLiteral("folderList")); }
    QToolButton* button(const char* name) { return chxtest::formChild<QToolButton>(&page(), name); }

    void showPage()
    {
        window().showFoldersManagement();
        ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    }
    QTreeWidgetItem* rowOf(const std::string& name)
    {
        // An exact match on the whole path; no match or more than one gives nullptr, so a
        // duplicated row fails like a missing one.
        const QList<QTreeWidgetItem*> rows = list()->findItems(qtext(folderOf(name)), Qt::MatchExactly, PATH_COLUMN);
        return rows.size() == 1 ? rows.front() : nullptr;
    }
    QString stateOf(const std::string& name)
    {
        QTreeWidgetItem* row = rowOf(name);
        // "(no row)" makes a failed comparison print a readable value instead of dereferencing
        // null.
        return row ? row->text(TRACKING_COLUMN) : QStringLiteral("(no row)");
    }
    void pressRow(const std::string& name)
    {
        QTreeWidgetItem* row = rowOf(name);
        ASSERT_NE(row, nullptr) << name;
        // The row is clicked at the centre of its rect in the viewport, so selection goes through
        // the mouse as a user's would.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualItemRect(row).center());
    }
    QString selectedPath()
    {
        const QList<QTreeWidgetItem*> selected = list()->selectedItems();
        return selected.isEmpty() ? QString() : selected.front()->text(PATH_COLUMN);
    }
    QStringList enabledButtons()
    {
        QStringList enabled;
        // Names are checked in this fixed order, so every expected list in the tests must follow
        // it.
        for (const char* name : {"addButton", "removeButton", "restoreButton", "pauseButton", "resumeButton",
                                 "openButton", "configButton"})
            if (button(name)->isEnabled())
                enabled.append(QString::fromLatin1(name));
        return enabled;
    }
    // Reads the job straight from the core server, independent of what the page shows.
    TrackingJob serverJob(int id) { return jobs.getTrackingJob(id); }
    // The user's own checkout of a repository of theirs at `where`, with a file.
    void makeUserCheckout(const fs::path& where)
    {
        // The repository is created under the test root, and the checkout of it is placed at the
        // given path.
        const fs::path theirs = environment.root() / "userrepo";
        chxtest::runProgramOrThrow({"svnadmin", "create", theirs.string()});
        chxtest::runProgramOrThrow({"svn", "--non-interactive", "checkout", "-q", "file://" + theirs.string(), where.string()});
        chxtest::TestEnvironment::writeFile(where / "a.txt", "x\n");
    }
    // The job fetched by id is valid only while the core server still has it.
    bool serverHasJob(int id) { return serverJob(id).isValid(); }
};

TEST_F(TrackedFoldersPageTest, WithoutJobsTheListIsEmptyAndOnlyAddWorks)
{
    showPage();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(enabledButtons(), QStringList{QStringLiteral("addButton")});
}

TEST_F(TrackedFoldersPageTest, EachStateShowsItsTextAndEnablesItsButtons)
{
    track("active");
    // pauseTrackingJob takes the id track() returns. The "missing" folder is tracked and then
    // deleted from disk, so the core server keeps its job while the path is gone.
    jobs.pauseTrackingJob(track("paused"));
    track("missing");
    fs::remove_all(folderOf("missing"));
    showPage();
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    // Column 0 is hidden, and column 1 carries the job's state as well.
    EXPECT_TRUE(list()->isColumnHidden(0));
    EXPECT_EQ(rowOf("active")->text(1), QStringLiteral("active"));

    // For each row: the state text in the tracking column and exactly the buttons enabled once
    // that row is selected; a missing folder offers only Add, Remove and Restore.
    const struct {
        const char* folder;
        const char* state;
        QStringList enabled;
    } cases[] = {
        {"active", "active", {"addButton", "removeButton", "pauseButton", "openButton", "configButton"}},
        {"paused", "paused", {"addButton", "removeButton", "resumeButton", "openButton", "configButton"}},
        {"missing", "missing path!", {"addButton", "removeButton", "restoreButton"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.folder);
        EXPECT_EQ(stateOf(each.folder), QString::fromLatin1(each.state));
        // Selecting a row also sets the window's current path, checked at the end of each case.
        pressRow(each.folder);
        EXPECT_EQ(selectedPath(), qtext(folderOf(each.folder)));
        EXPECT_EQ(enabledButtons(), each.enabled);
        EXPECT_EQ(window().currentPath().toString(), chxtest::wide(folderOf(each.folder)));
    }
}

TEST_F(TrackedFoldersPageTest, RemoveNamesTheSelectedFolderAndRemovesItOnlyOnOkAfterTheListChanged)
{
    const int first = track("first");
    const int second = track("second");
    const int third = track("third");
    showPage();
    pressRow("second");

    // Outside the window: the first folder is no longer tracked and a new one is.
    ASSERT_TRUE(jobs.stopDeleteTrackingJob(first));
    const int fourth = track("fourth");
    // After the reload, first drops out and fourth comes in, leaving three rows, and second is
    // still selected.
    QTest::keyClick(list(), Qt::Key_F5);
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(selectedPath(), qtext(folderOf("second")));

    chxtest::ModalSteps modals;
    // AutoText is the starting value, so the check below passes only if the step read PlainText
    // from the box.
    Qt::TextFormat format = Qt::AutoText;
    // The step runs while the box is open and records its format before cancelling.
    modals.then([&](QWidget* box) {
        format = qobject_cast<QMessageBox*>(box)->textFormat();
        chxtest::ModalSteps::pressButton(box, QStringLiteral("Cancel"));
    });
    // The checks after the click rely on it returning only once the confirmation box has closed.
    chxtest::click(button("removeButton"));
    EXPECT_EQ(format, Qt::PlainText); // a folder's name is never read as markup
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].title, QStringLiteral("Chronodex"));
    EXPECT_TRUE(modals.seen()[0].text.contains(qtext(folderOf("second")))) << modals.seen()[0].text.toStdString();
    EXPECT_TRUE(modals.seen()[0].text.startsWith(QStringLiteral("Are you sure you want to stop tracking this folder?")));
    // Cancel leaves the job on the core server.
    EXPECT_TRUE(serverHasJob(second));

    // Enter takes the default button, Cancel.
    modals.then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    chxtest::click(button("removeButton"));
    EXPECT_TRUE(serverHasJob(second));

    // This time OK confirms, and the job is removed.
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("removeButton"));
    EXPECT_FALSE(serverHasJob(second));
    EXPECT_TRUE(serverHasJob(third));
    EXPECT_TRUE(serverHasJob(fourth));
    // Two rows remain, third and fourth; with no row selected, only Add is enabled.
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_EQ(rowOf("second"), nullptr);
    EXPECT_EQ(enabledButtons(), QStringList{QStringLiteral("addButton")});
}

TEST_F(TrackedFoldersPageTest, PauseAndResumeReachTheCoreServerAndTheRowFollows)
{
    const int id = track("docs");
    showPage();
    pressRow("docs");
    // Pause reaches the core server, and the row's state text and buttons follow without an F5.
    chxtest::click(button("pauseButton"));
    EXPECT_TRUE(serverJob(id).isPaused());
    EXPECT_EQ(stateOf("docs"), QStringLiteral("paused"));
    EXPECT_TRUE(button("resumeButton")->isEnabled());
    EXPECT_FALSE(button("pauseButton")->isEnabled());

    chxtest::click(button("resumeButton"));
    EXPECT_TRUE(serverJob(id).isActive());
    EXPECT_EQ(stateOf("docs"), QStringLiteral("active"));
    EXPECT_TRUE(button("pauseButton")->isEnabled());
}

TEST_F(TrackedFoldersPageTest, RestoreBringsAMissingFolderBack)
{
    track("docs");
    showPage();
    // The folder is deleted after the page is shown, so an F5 is needed before the row reads as
    // missing.
    fs::remove_all(folderOf("docs"));
    QTest::keyClick(list(), Qt::Key_F5);
    EXPECT_EQ(stateOf("docs"), QStringLiteral("missing path!"));
    pressRow("docs");
    chxtest::click(button("restoreButton"));
    // Restore recreates the folder on disk together with its file.
    EXPECT_TRUE(fs::exists(folderOf("docs") / "a.txt"));
    EXPECT_EQ(stateOf("docs"), QStringLiteral("active"));
}

TEST_F(TrackedFoldersPageTest, ChangedOptionsAreAnnouncedAndSentAndUnchangedOnesAreNot)
{
    const int id = track("docs");
    // The recursion flag is read first, so the test can expect its opposite whatever the default
    // options set.
    const bool recursive = serverJob(id).getOptions().getFilterList().isTrackRecursively();
    showPage();
    pressRow("docs");

    chxtest::ModalSteps modals;
    // First round: Ok with nothing changed, and only the options dialog is seen, with no
    // announcement box.
    modals.then([](QWidget* dialog) { chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok")); });
    chxtest::click(button("configButton"));
    EXPECT_EQ(modals.seen().size(), 1);

    // Second round: toggling the sub-folders box changes the options, so an announcement box
    // follows the dialog, and the planned OK closes it.
    modals.then([](QWidget* dialog) {
        chxtest::clickCheckBox(chxtest::formChild<QCheckBox>(dialog, "trackSubFoldersCheckbox"));
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("configButton"));
    // seen() gathers both rounds: entries 0 and 1 are the options dialog each time, and entry 2 is
    // the announcement.
    ASSERT_EQ(modals.seen().size(), 3);
    EXPECT_EQ(modals.seen()[2].text,
              QStringLiteral("The filter options have been modified.\nI will now re-scan the folder and track matching files."));
    EXPECT_EQ(serverJob(id).getOptions().getFilterList().isTrackRecursively(), !recursive);
}

TEST_F(TrackedFoldersPageTest, AddTracksTheTypedFolderAndAnEmptyFieldAddsNothing)
{
    chxtest::TestEnvironment::writeFile(folderOf("new") / "b.txt", "bee\n");
    showPage();
    chxtest::ModalSteps modals;
    modals.then([](QWidget* dialog) {
        // An empty field with Ok adds no job; the list stays at zero rows and the second round
        // opens the dialog afresh.
        chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "folderEdit"), QString());
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    chxtest::click(button("addButton"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);

    const QString folder = qtext(folderOf("new"));
    modals.then([folder](QWidget* dialog) {
        chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "folderEdit"), folder);
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    chxtest::click(button("addButton"));
    EXPECT_EQ(stateOf("new"), QStringLiteral("active"));
    // The job is checked on the core server by its location as well as by its row.
    EXPECT_TRUE(jobs.getTrackingJob(FileLocation(chxtest::wide(folderOf("new")))).isValid());
}

// The user's checkout in a tracked folder is left out, and the folder's other files are
// recorded: the row says so, and is as active as any.
TEST_F(TrackedFoldersPageTest, ACheckoutLeftOutInAFolderIsSaidWithoutMarkingTheFolderNotRecorded)
{
    track("T");
    showPage();
    // The checkout is made after the page is shown, as the folder docs inside the tracked folder
    // T.
    makeUserCheckout(folderOf("T") / "docs");
    // As Watchpost reports the checkout's folder made in the tracked folder.
    FSEventHandlerDelegate().notifyCreated(chxtest::wide(folderOf("T") / "docs"), false);
    const QString leftOut = QStringLiteral("active, a checkout in it left out");
    // The row changes only once the core server has handled the notification, so each poll presses
    // F5 before reading the state; on failure the last state read is printed.
    ASSERT_TRUE(chxtest::waitForGui([&] {
        QTest::keyClick(list(), Qt::Key_F5);
        return stateOf("T") == leftOut;
    })) << stateOf("T").toStdString();
    // The tooltip and icon on the tracking column give the reason, while the buttons stay those of
    // an active job.
    EXPECT_TRUE(rowOf("T")->toolTip(TRACKING_COLUMN).contains(QStringLiteral("checkout of your own")));
    EXPECT_FALSE(rowOf("T")->icon(TRACKING_COLUMN).isNull());
    pressRow("T");
    EXPECT_EQ(enabledButtons(), (QStringList{"addButton", "removeButton", "pauseButton", "openButton", "configButton"}));
    // A change recorded in T's own file keeps the left-out note, since recording goes on around
    // the checkout.
    changeRecorded(folderOf("T"), "two\n");
    QTest::keyClick(list(), Qt::Key_F5);
    EXPECT_EQ(stateOf("T"), leftOut);

    // No longer a checkout: the row reads as any other once the folder is recorded again.
    fs::remove_all(folderOf("T") / "docs/.svn");
    // With its .svn folder gone, docs is no longer a checkout; the change notice on T makes the
    // core server look at the folder again.
    FSEventHandlerDelegate().notifyChanged(chxtest::wide(folderOf("T")));
    EXPECT_TRUE(chxtest::waitForGui([&] {
        QTest::keyClick(list(), Qt::Key_F5);
        return stateOf("T") == QStringLiteral("active");
    })) << stateOf("T").toStdString();
}

// A refused folder is named with its reason over the dialog, which keeps what the user typed to
// correct it.
TEST_F(TrackedFoldersPageTest, AddOfAFolderInALeftOutCheckoutNamesTheCheckoutAndKeepsTheDialogOpen)
{
    track("T");
    const fs::path checkout = folderOf("T") / "docs";
    makeUserCheckout(checkout);
    // The folder "deeper" lies inside the checkout, which lies inside the tracked folder T; the
    // folder "new" is the one typed as the correction.
    fs::create_directories(checkout / "deeper");
    chxtest::TestEnvironment::writeFile(folderOf("new") / "b.txt", "bee\n");
    showPage();

    const QString refused = qtext(checkout / "deeper");
    chxtest::ModalSteps modals;
    // The steps run in order: the add dialog gets the refused path, OK closes the refusal box
    // shown over it, and then the same add dialog comes up again.
    modals.then([refused](QWidget* dialog) {
        chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "folderEdit"), refused);
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    modals.press(QStringLiteral("OK"));
    QString kept;
    const QString corrected = qtext(folderOf("new"));
    // ModalSteps handles the add dialog a second time because the refusal box replaced it as the
    // last widget handled; the field still holds what was typed before.
    modals.then([&kept, corrected](QWidget* dialog) {
        auto* folderEdit = chxtest::formChild<QLineEdit>(dialog, "folderEdit");
        kept = folderEdit->text();
        chxtest::typeInto(folderEdit, corrected);
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    chxtest::click(button("addButton"));

    // Entry 0 is the add dialog, 1 the refusal box, and 2 the add dialog seen again.
    ASSERT_EQ(modals.seen().size(), 3);
    EXPECT_EQ(modals.seen()[1].title, QStringLiteral("Chronodex"));
    EXPECT_EQ(modals.seen()[1].text, QStringLiteral("The folder %1 lies in %2, a working copy of another repository. "
                                                    "Chronodex never writes into such a checkout; please choose a "
                                                    "folder outside it.")
                                         .arg(refused, qtext(checkout)));
    EXPECT_EQ(modals.seen()[2].title, QStringLiteral("Start tracking a folder"));
    EXPECT_EQ(kept, refused);
    EXPECT_EQ(stateOf("new"), QStringLiteral("active"));
    // Two rows and two jobs, T and new: the refused folder got no job.
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    std::vector<TrackingJob> tracked;
    jobs.getAllTrackingJobs(tracked);
    EXPECT_EQ(tracked.size(), 2u);
}

// Fixture on the fake core server; each test scripts the answers it needs.
class TrackedFoldersOnTheFakeTest : public chxtest::OnTheFakeCoreServer {};

TEST_F(TrackedFoldersOnTheFakeTest, ACreationRefusedWithoutAMessageShowsTheSorryText)
{
    // Answered with 0 and an empty message; the test expects the generic sorry text to be shown in
    // its place.
    core.answer("createTrackingJob", {0, chxtest::FakeValue::list({"", 3})});
    window().showFoldersManagement();
    chxtest::ModalSteps modals;
    modals.then([](QWidget* dialog) {
        chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "folderEdit"), QStringLiteral("/srv/new"));
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Ok"));
    });
    modals.press(QStringLiteral("OK"));
    // Three steps: the add dialog, OK on the sorry box, then Cancel on the add dialog once it is
    // active again.
    modals.press(QStringLiteral("Cancel")); // the dialog, still open after the refusal
    chxtest::click(chxtest::formChild<QToolButton>(&window().foldersPage(), "addButton"));
    ASSERT_EQ(modals.seen().size(), 3);
    EXPECT_EQ(modals.seen()[1].title, QStringLiteral("Chronodex"));
    EXPECT_EQ(modals.seen()[1].text, QStringLiteral("Sorry, but I was unable to complete the operation."));
    ASSERT_EQ(core.callsOf("createTrackingJob").size(), 1u);
    EXPECT_EQ(core.callsOf("createTrackingJob")[0].args[0], chxtest::FakeValue("/srv/new"));
    EXPECT_EQ(core.callsOf("getAllTrackingJobs").size(), 2u); // shown, then refreshed after the answer
}

// Remove... tells every failure with the core server's reason (the sorry text where the call
// itself failed), and what of the working copy is left for later; a removal that was done whole
// shows nothing more.
TEST_F(TrackedFoldersOnTheFakeTest, EveryFailureOfRemoveIsToldWithItsReason)
{
    using chxtest::FakeValue;
    const std::string folder = environment.root().string();
    // A single job whose path is the test root, so the list has one row to select in each round.
    core.answer("getAllTrackingJobs", {FakeValue::list({FakeValue::list({4, folder, 2, 0, 0, FakeValue::list({0, 1, 1, 0, ""})})})});
    window().showFoldersManagement();
    auto* page = &window().foldersPage();
    auto* list = page->findChild<QTreeWidget*>(QStringLiteral("folderList"));
    ASSERT_EQ(list->topLevelItemCount(), 1);

    // The reasons the fake sends, which the page must show word for word.
    const QString refused = QStringLiteral("The history of %1 could not be removed: no space left").arg(qtext(folder));
    const QString leftForLater = QStringLiteral("The history of %1 is removed, but its folder %1/.svn could not be "
                                                "removed yet: a file in it is still open.")
                                     .arg(qtext(folder));
    struct Answer {
        std::function<void()> script;
        QString told; // empty: no box after the question
    };
    // Four scripted outcomes of stopDeleteTrackingJob, in order: refused with a reason, done with
    // a note on what is left, the call failing, and done whole with no message.
    const std::vector<Answer> answers{
        {[&] { core.answer("stopDeleteTrackingJob", {0, FakeValue::list({refused.toStdString(), 1})}); }, refused},
        {[&] { core.answer("stopDeleteTrackingJob", {1, FakeValue::list({leftForLater.toStdString(), 1})}); },
         leftForLater},
        {[&] { core.fail("stopDeleteTrackingJob", platform::E_FAIL); },
         QStringLiteral("Sorry, but I was unable to complete the operation.")},
        {[&] { core.answer("stopDeleteTrackingJob", {1, FakeValue::list({"", 0})}); }, QString()},
    };
    // Each round relies on the fake's single row being listed again, and selects it anew before
    // pressing Remove.
    for (const Answer& answer : answers) {
        answer.script();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->topLevelItem(0)).center());
        // A fresh ModalSteps for each round; its destructor checks that every planned step was
        // used before the next round begins.
        chxtest::ModalSteps modals;
        // The first OK answers the confirmation question; a second one is planned only when a box
        // is expected after it.
        modals.press(QStringLiteral("OK"));
        if (!answer.told.isEmpty())
            modals.press(QStringLiteral("OK"));
        chxtest::click(chxtest::formChild<QToolButton>(page, "removeButton"));
        ASSERT_EQ(modals.seen().size(), answer.told.isEmpty() ? 1 : 2) << answer.told.toStdString();
        if (!answer.told.isEmpty()) {
            EXPECT_EQ(modals.seen()[1].title, QStringLiteral("Chronodex"));
            EXPECT_EQ(modals.seen()[1].text, answer.told);
        }
    }
    // One call per round, so four in all.
    EXPECT_EQ(core.callsOf("stopDeleteTrackingJob").size(), answers.size());
}

TEST_F(TrackedFoldersOnTheFakeTest, AJobWhoseRecordingStoppedShowsNotRecordedAndIsOtherwiseActive)
{
    using chxtest::FakeValue;
    const std::string folder = environment.root().string();
    // The same job as in the remove test; here the page is expected to read it as a job whose
    // recording stopped.
    const FakeValue stopped = FakeValue::list({4, folder, 2, 0, 0, FakeValue::list({0, 1, 1, 0, ""})});
    core.answer("getAllTrackingJobs", {FakeValue::list({stopped})});
    window().showFoldersManagement();
    auto* list = window().foldersPage().findChild<QTreeWidget*>(QStringLiteral("folderList"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(TRACKING_COLUMN), QStringLiteral("not recorded!"));
    EXPECT_FALSE(row->icon(TRACKING_COLUMN).isNull());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(row).center());
    auto* page = &window().foldersPage();
    // Pause is enabled while Resume and Restore are not: apart from the note, the row acts as an
    // active job.
    EXPECT_TRUE(chxtest::formChild<QToolButton>(page, "pauseButton")->isEnabled());
    EXPECT_FALSE(chxtest::formChild<QToolButton>(page, "resumeButton")->isEnabled());
    EXPECT_FALSE(chxtest::formChild<QToolButton>(page, "restoreButton")->isEnabled());
}

TEST_F(TrackedFoldersPageTest, BrowseOpensTheHistoryOfTheSelectedFolder)
{
    track("docs");
    showPage();
    pressRow("docs");
    // The path is moved elsewhere first, so the check shows that Open set it back to the selected
    // folder.
    window().setPath(FileLocation(L"/elsewhere"));
    chxtest::click(button("openButton"));
    EXPECT_EQ(window().currentPath().toString(), chxtest::wide(folderOf("docs")));
    // Open also switches to history browsing, whose action is then checked.
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("actionBrowseHistory"))->isChecked());
}

// The window still carries the removed folder as its path: the history opens on the first tracked
// folder at its newest state instead.
TEST_F(TrackedFoldersPageTest, BrowseHistoryAfterRemoveShowsTheFirstTrackedFolderAsItIsNow)
{
    track("first");
    const int second = track("second");
    showPage();
    pressRow("second");
    chxtest::ModalSteps modals;
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("removeButton"));
    ASSERT_FALSE(serverHasJob(second));

    // The window's path is still the removed folder when the action is triggered, and the history
    // must open on "first" instead.
    window().findChild<QAction*>(QStringLiteral("actionBrowseHistory"))->trigger();
    HistoryBrowserWidget& history = window().historyBrowserPage();
    EXPECT_EQ(history.currentLocation().toString(), chxtest::wide(folderOf("first")));
    EXPECT_EQ(chxtest::formChild<QComboBox>(&history, "foldersComboBox")->currentText(), qtext(folderOf("first")));
    const QAbstractItemModel* items = chxtest::formChild<QTreeView>(&history, "dirHistoryList")->model();
    // One row, the only file of "first", a.txt, shown in column 1 and selectable, with the notice
    // inactive.
    ASSERT_EQ(items->rowCount(), 1);
    EXPECT_EQ(items->index(0, 1).data().toString(), QStringLiteral("a.txt"));
    EXPECT_TRUE(items->flags(items->index(0, 1)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(chxtest::formChild<QInfoFader>(&history, "notice")->isActive());
}

} // namespace
