// The helper program's boxes and view-or-restore dialog, offscreen, and the commands it runs
// against the real stand-in core server on the private bus, with a stand-in for the desktop's
// opener that records what it was asked to open.
#include "HelperTask.h"
#include "RevisionCommand.h"
#include "ViewRestoreDialog.h"

#include "ModalBoxDriver.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::TestEnvironment;

FileLocation location(const fs::path& path) { return FileLocation(StringUtil::convertFromUTF8(path.string())); }

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so a
// HasSubstr check on it fails instead of throwing.
std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Acts on the view-or-restore dialog once it runs its own loop.
void whenTheDialogShows(const std::function<void(ViewRestoreDialog&)>& act)
{
    // showModal blocks in the dialog's own event loop, so the action can only run from a timer
    // that fires inside that loop; parenting the timer to qApp keeps it alive after this function
    // returns.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // activeModalWidget is the dialog only once it is shown modally, and qobject_cast gives
        // null for any other modal widget, so the timer keeps polling until then. It stops and
        // deletes itself before acting, so the action runs once even if it closes the dialog.
        if (auto* dialog = qobject_cast<ViewRestoreDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start(10);
}

// Selects the radio button with that object name, then confirms with OK.
void choose(ViewRestoreDialog& dialog, const char* radio)
{
    dialog.findChild<QRadioButton*>(radio)->click();
    dialog.findChild<QPushButton*>("okButton")->click();
}

// Each case gets a fresh dialog and registers its action before showModal, because showModal only
// returns once the action has closed the dialog. sawViewChosen is read when the dialog shows,
// before acting, which proves that View is preselected.
TEST(ViewRestoreDialog, ViewIsChosenWhenItOpensAndEachWayOutGivesItsChoice)
{
    struct Case {
        const char* what;
        std::function<void(ViewRestoreDialog&)> act;
        int expected;
    };
    // "Enter untouched" gives View because OK is the default button, and Escape gives Cancel.
    // "Restore, View, OK" shows that the last radio clicked decides.
    const Case cases[] = {
        {"OK untouched", [](ViewRestoreDialog& d) { d.findChild<QPushButton*>("okButton")->click(); }, ViewRestoreDialog::View},
        {"Enter untouched", [](ViewRestoreDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, ViewRestoreDialog::View},
        {"Restore, then OK", [](ViewRestoreDialog& d) { choose(d, "restoreButton"); }, ViewRestoreDialog::Restore},
        {"Restore, View, OK",
         [](ViewRestoreDialog& d) {
             d.findChild<QRadioButton*>("restoreButton")->click();
             choose(d, "viewButton");
         },
         ViewRestoreDialog::View},
        {"Cancel", [](ViewRestoreDialog& d) { d.findChild<QPushButton*>("cancelButton")->click(); }, ViewRestoreDialog::Cancel},
        {"Escape", [](ViewRestoreDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ViewRestoreDialog::Cancel},
    };
    for (const Case& item : cases) {
        ViewRestoreDialog dialog;
        bool sawViewChosen = false;
        whenTheDialogShows([&](ViewRestoreDialog& shown) {
            sawViewChosen = shown.findChild<QRadioButton*>("viewButton")->isChecked();
            item.act(shown);
        });
        // Returns after the action has closed the dialog; choice() is read only afterwards.
        dialog.showModal();
        EXPECT_TRUE(sawViewChosen) << item.what;
        EXPECT_EQ(dialog.choice(), item.expected) << item.what;
    }
}

TEST(ViewRestoreDialog, ShowsItsQuestionWithRestoreAboveView)
{
    ViewRestoreDialog dialog;
    // Shown without a modal loop so that the layout gives the buttons real positions for the y
    // comparison below.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Chronodex");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("choiceBox")->title(), "Do you want to: ");
    const auto* restore = dialog.findChild<QRadioButton*>("restoreButton");
    const auto* view = dialog.findChild<QRadioButton*>("viewButton");
    EXPECT_EQ(restore->text(), "Restore");
    EXPECT_EQ(view->text(), "View");
    // mapTo with QPoint() gives each button's top-left corner in dialog coordinates, so a smaller
    // y means Restore sits above View.
    EXPECT_LT(restore->mapTo(&dialog, QPoint()).y(), view->mapTo(&dialog, QPoint()).y());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("okButton")->isDefault());
    // A dialog that was never answered reports Cancel.
    EXPECT_EQ(dialog.choice(), ViewRestoreDialog::Cancel);
}

TEST(HelperBoxes, InformationAndErrorsAreShownUnderTheProductsName)
{
    const pathbadge::HelperBox boxes[] = {
        {pathbadge::HelperBox::Kind::Information, L"Tracking is now paused for this folder."},
        {pathbadge::HelperBox::Kind::Error, L"Sorry, but I was unable to complete the operation.\nNo such folder."},
    };
    // Each box is modal and blocks runHelperRequest, so the driver is told to press OK before each
    // request. It records the class, title, text and buttons of every box it closes.
    chxtest::ModalBoxDriver driver;
    for (const auto& box : boxes) {
        driver.press("OK");
        runHelperRequest(box);
    }
    ASSERT_EQ(driver.seen().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(driver.seen()[i].className, "QMessageBox");
        EXPECT_EQ(driver.seen()[i].title, "Chronodex");
        EXPECT_EQ(driver.seen()[i].text, QString::fromStdWString(boxes[i].text));
        EXPECT_EQ(driver.seen()[i].buttons, QStringList{"OK"});
    }
}

// ---- the chosen command, against the real stand-in core server ----

class RevisionOfAnExecutableFile : public testing::Test {
protected:
    // Order matters here. The bus service and the opener are set up, and the script's first
    // version is written before the repository and job exist, so tracking records that version.
    // The second version is then written and reported, and the constructor waits up to 60 s until
    // a newer revision appears. Any failed step throws, so no test runs without two revisions.
    RevisionOfAnExecutableFile()
    {
        PathUtil::forgetCachedPaths();
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        installOpener();
        writeScript(firstVersion);
        if (!admin.createNewRepository(location(environment.dataHome() / "Chronodex/repository")))
            throw std::runtime_error("no repository");
        int id = 0;
        if (jobs.createTrackingJobWithDefaults(location(folder), id).code != 0)
            throw std::runtime_error("tracking failed");
        // The revision recorded when tracking began; the tests view and restore this one.
        firstRevision = newestRevision();
        writeScript(secondVersion);
        events.notifyChanged(StringUtil::convertFromUTF8(script.string()));
        if (!chxtest::waitFor([&] { return newestRevision() > firstRevision; }, 60s))
            throw std::runtime_error("the change was not recorded");
        // Looked up only after both revisions exist.
        object = objects.getTrackedObject(location(script));
    }

    // Running the script would leave a marker file; opening it must not.
    void writeScript(const std::string& version)
    {
        // The versions differ only in their comment line, so contentOf tells which one a file
        // holds. Running either version creates the marker file, so the marker's absence shows
        // that nothing ran.
        TestEnvironment::writeFile(script, "#!/bin/sh\n# " + version + "\ntouch \"" + marker.string() + "\"\n");
        // Owner rwx and group r-x, so the tracked file is executable and the tests can check
        // whether its copies keep that bit.
        fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    // "xdg-open" found first on the PATH: records its arguments and the mode of what it got.
    void installOpener()
    {
        // The recording opener writes its argument count, its first argument and that file's octal
        // mode to a .tmp file, then renames it into place. A test waiting for "opened" to exist
        // therefore never reads a half-written record.
        const fs::path bin = environment.root() / "bin";
        TestEnvironment::writeFile(bin / "xdg-open", "#!/bin/sh\n"
                                                     "printf '%s\\n' \"$#\" \"$1\" \"$(stat -c %a \"$1\")\" > \""
                                                         + opened.string() + ".tmp\"\n"
                                                     "mv \"" + opened.string() + ".tmp\" \"" + opened.string() + "\"\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        // Prepended, so this xdg-open is found before any other on the PATH.
        environment.setVariable("PATH", bin.string() + ":" + originalPath);
    }

    // Asks for just one revision entry and gives 0 when none is known yet, so the wait in the
    // constructor compares a plain number.
    int newestRevision()
    {
        std::vector<RevisionInfo> newest;
        browser.getRevisionInfo(browser.getTrackedObject(location(script)), 1, newest);
        return newest.empty() ? 0 : newest[0].getRevision();
    }

    // One string per line of the opener's record: argument count, path, mode.
    std::vector<std::string> openerRecord() const
    {
        std::ifstream in(opened);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TestEnvironment environment;
    // Captured while the members are built, before installOpener changes PATH in the constructor
    // body.
    const std::string originalPath = std::getenv("PATH");
    chxtest::PrivateBus bus;
    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
    RepositoryBrowserDelegate browser;
    TrackedObjectManagerDelegate objects;
    FSEventHandlerDelegate events;
    fs::path folder = environment.root() / "docs";
    fs::path script = folder / "run.sh";
    fs::path marker = environment.root() / "ran";
    fs::path opened = environment.root() / "opened";
    const std::string firstVersion = "first version";
    const std::string secondVersion = "second version";
    int firstRevision = 0;
    TrackedObjectRecord object;
};

// First checks that the core server's own copy keeps owner execute. That way the mode check
// further down shows the helper's copy lost the bit and not the server's.
TEST_F(RevisionOfAnExecutableFile, ViewingOpensACopyOfThePastVersionThatCannotRun)
{
    // The core server's copy keeps the file's execute permission.
    const fs::path copy = StringUtil::convertToUTF8(objects.view(object, firstRevision).toString());
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::none);

    chxtest::ModalBoxDriver driver;
    // OK alone accepts the preselected View.
    driver.press("OK");
    runHelperRequest(pathbadge::viewOrRestoreRequest(object, firstRevision));
    // The opener can finish after runHelperRequest returns, so the test waits for its record to
    // appear.
    ASSERT_TRUE(chxtest::waitFor([&] { return fs::exists(opened); }, 60s));

    const std::vector<std::string> record = openerRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "1"); // one argument: the copy's path, as it stands
    const fs::path viewed = record[1];
    EXPECT_THAT(contentOf(viewed), testing::HasSubstr(firstVersion));
    // The mode is parsed in base 8. For example, "755" gives 0755, and 0755 & 0111 is 0111, which
    // fails; "644" gives 0, which passes.
    EXPECT_EQ(std::stoi(record[2], nullptr, 8) & 0111, 0) << record[2];
    EXPECT_FALSE(fs::exists(marker));
    // Viewing leaves the working file at its second version.
    EXPECT_THAT(contentOf(script), testing::HasSubstr(secondVersion));
}

// Cancel comes first and must change nothing: the script keeps its second version and the opener
// never runs. Restore then brings back the first version's content without opening or running
// anything.
TEST_F(RevisionOfAnExecutableFile, RestoringBringsThePastVersionBackAndCancellingDoesNothing)
{
    whenTheDialogShows([](ViewRestoreDialog& dialog) { dialog.findChild<QPushButton*>("cancelButton")->click(); });
    runHelperRequest(pathbadge::viewOrRestoreRequest(object, firstRevision));
    EXPECT_THAT(contentOf(script), testing::HasSubstr(secondVersion));
    EXPECT_FALSE(fs::exists(opened));

    whenTheDialogShows([](ViewRestoreDialog& dialog) { choose(dialog, "restoreButton"); });
    runHelperRequest(pathbadge::viewOrRestoreRequest(object, firstRevision));
    EXPECT_THAT(contentOf(script), testing::HasSubstr(firstVersion));
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_FALSE(fs::exists(marker));
}

// The real desktop opener with nothing to open the copy with (no desktop, no program for its
// type): the box says why in the main window's sentence, and the log has the opener's words.
TEST_F(RevisionOfAnExecutableFile, ViewingWithNoProgramForTheCopySaysWhy)
{
    // The real PATH brings back the system's opener. With no display, no desktop, no browser and
    // XDG_DATA_DIRS pointing at a folder that is not there, that opener finds nothing to open the
    // copy with.
    environment.setVariable("PATH", originalPath);
    environment.setVariable("XDG_DATA_DIRS", (environment.root() / "no-applications").string());
    environment.setVariable("DISPLAY", "");
    environment.setVariable("WAYLAND_DISPLAY", "");
    environment.setVariable("XDG_CURRENT_DESKTOP", "");
    environment.setVariable("BROWSER", "");
    // The config file sets log level 1, and forgetLogLevel makes the logger read it again. The
    // second forgetLogLevel at the end drops that level so it does not carry into later tests.
    TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=1\n");
    Logger::getInstance()->forgetLogLevel();
    Logger::getInstance()->setLogFileName(L"CHX-ShellExtHelper.log");

    chxtest::ModalBoxDriver driver;
    // The first OK answers the view-or-restore dialog with View, the second closes the failure
    // box; so the failure box is seen()[1].
    driver.press("OK"); // View
    driver.press("OK"); // the box
    runHelperRequest(pathbadge::viewOrRestoreRequest(object, firstRevision));

    ASSERT_EQ(driver.seen().size(), 2);
    EXPECT_EQ(driver.seen()[1].text, "Sorry, but I was unable to complete the operation.\nNo program for this type of "
                                     "file is installed: install one (or choose one for this type in the desktop's "
                                     "settings) and try again.");
    const std::string log = contentOf(environment.dataHome() / "Chronodex/CHX-ShellExtHelper.log");
    EXPECT_THAT(log, testing::HasSubstr("ERROR openWithDesktop Cannot open "));
    EXPECT_THAT(log, testing::HasSubstr("no method available for opening"));
    Logger::getInstance()->forgetLogLevel();
}

// The fixture records only two revisions, so the core server has nothing for 9999. Both commands
// run without the dialog, each shows one failure box with no reason line, and nothing is opened.
TEST_F(RevisionOfAnExecutableFile, ARevisionTheCoreServerCannotGiveIsShownAsFailed)
{
    chxtest::ModalBoxDriver driver;
    driver.press("OK");
    driver.press("OK");
    RevisionCommand(object, 9999).view();
    RevisionCommand(object, 9999).restore();
    ASSERT_EQ(driver.seen().size(), 2);
    for (const chxtest::ModalBox& box : driver.seen())
        EXPECT_EQ(box.text, "Sorry, but I was unable to complete the operation.");
    EXPECT_FALSE(fs::exists(opened));
}

} // namespace
