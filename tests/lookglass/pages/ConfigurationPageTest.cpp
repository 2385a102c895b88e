// The configuration page against the fake core server: Apply only after the real settings were
// read, the tray icon switched on and off, the default options and the repository move loop.
#include "ModalSteps.h"
#include "PageFixtures.h"

#include "lookglass/pages/ConfigWidget.h"
#include "lookglass/pages/TrayProgram.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

using chxtest::FakeValue;

// Drives the window's configuration page against a fake core server whose answers and failures are
// set per method and whose journal of calls is checked afterwards. The fixture answers the
// repository path and swaps the tray-program starter for one that only records the path, so Apply
// can be tested without starting a process. Each test shows the page, acts through clicks, F5 and
// modal steps queued before the click that opens the dialogs, then counts journal entries. One
// test calls trayprogram::find and start directly on fake programs written into a temporary tree.
constexpr platform::HRESULT FAILURE = platform::hresult(0x80070005);
// The box text expected both when the move call itself fails and when it returns code 50 with an
// empty message.
const QString SORRY = QStringLiteral("Sorry, but I was unable to complete the operation.");

class ConfigurationPageTest : public chxtest::OnTheFakeCoreServer {
protected:
    ConfigurationPageTest()
    {
        // Every page show reads this path; tests that need a failed read override it with
        // core.fail.
        core.answer("getRepositoryPath", {"/srv/history"});
        // Records each path asked for and returns an empty message; the test on unstartable
        // programs puts the real starter back.
        page().setTrayProgramStarter([this](const FileLocation& program) {
            started.push_back(program.toString());
            return QString();
        });
    }

    ConfigWidget& page() { return window().configurationPage(); }
    QCheckBox* trayBox() { return chxtest::formChild<QCheckBox>(&page(), "trayIconActive"); }
    QLineEdit* location() { return chxtest::formChild<QLineEdit>(&page(), "locationEdit"); }
    QToolButton* button(const char* name) { return chxtest::formChild<QToolButton>(&page(), name); }
    // The answer is the flag as 1 or 0 followed by 0.
    void serverTraySetting(bool on) { core.answer("getShowSystemTrayIcon", {on ? 1 : 0, 0}); }
    // Counts only calls made since the journal was last cleared.
    std::size_t calls(const char* method) { return core.callsOf(method).size(); }

    std::vector<std::wstring> started;
};

TEST_F(ConfigurationPageTest, ApplyStaysDisabledUntilTheRealSettingsWereRead)
{
    // With the first read failing, the location stays empty and the box keeps the form's default,
    // checked.
    core.fail("getRepositoryPath", FAILURE);
    window().showConfiguration();
    EXPECT_TRUE(location()->text().isEmpty());
    EXPECT_TRUE(trayBox()->isChecked()); // the form's default: Apply must not send it
    EXPECT_FALSE(button("applyButton")->isEnabled());

    core.answer("getRepositoryPath", {"/srv/history"});
    serverTraySetting(false);
    // F5 reads the settings again; this time they arrive, so Apply is enabled and the box shows
    // the server's unchecked state.
    QTest::keyClick(&window(), Qt::Key_F5);
    EXPECT_EQ(location()->text(), QStringLiteral("/srv/history"));
    EXPECT_FALSE(trayBox()->isChecked());
    EXPECT_TRUE(button("applyButton")->isEnabled());

    // A later failed refresh empties the location and keeps the state last read.
    core.fail("getRepositoryPath", FAILURE);
    QTest::keyClick(&window(), Qt::Key_F5);
    EXPECT_TRUE(location()->text().isEmpty());
    EXPECT_FALSE(trayBox()->isChecked());
}

TEST_F(ConfigurationPageTest, ApplySendsAChangedTraySettingThenStartsOrQuitsTheTrayProgram)
{
    chxtest::FakeServer tray(chxtest::trayAddress());
    const struct {
        bool stored;
        bool click;
        bool sent;
    } cases[] = {{false, true, true}, {true, true, true}, {true, false, false}, {false, false, false}};
    // The journals and the started list are cleared each round, so every count below covers one
    // show and one Apply.
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << each.stored << ", clicked " << each.click);
        core.clearJournal();
        tray.clearJournal();
        started.clear();
        serverTraySetting(each.stored);
        window().showConfiguration();
        if (each.click)
            chxtest::clickCheckBox(trayBox());
        chxtest::click(button("applyButton"));

        // The box ends checked exactly when stored and clicked differ.
        const bool wanted = each.stored != each.click;
        // Two reads of the setting in each round after the journal was cleared.
        EXPECT_EQ(calls("getShowSystemTrayIcon"), 2u);
        ASSERT_EQ(calls("setShowSystemTrayIcon"), each.sent ? 1u : 0u);
        if (each.sent) {
            // The set call carries the wanted flag followed by 1.
            EXPECT_EQ(core.callsOf("setShowSystemTrayIcon")[0].args, (std::vector<FakeValue>{wanted ? 1 : 0, 1}));
        }
        const bool startedNow = each.sent && wanted;
        const bool quitNow = each.sent && !wanted;
        ASSERT_EQ(started.size(), startedNow ? 1u : 0u);
        if (startedNow) {
            EXPECT_EQ(started[0], PathUtil::getTrayProgramPath().toString());
        }
        EXPECT_EQ(tray.callsOf("quit").size(), quitNow ? 1u : 0u);
    }
}

// The tray program is looked for beside Lookglass, then where the build tree puts it; one that
// cannot be started is named in a box instead of nothing happening.
TEST_F(ConfigurationPageTest, ATrayProgramThatCannotBeStartedIsReported)
{
    // The real starter is used so that a program that is not there produces a box.
    page().setTrayProgramStarter(trayprogram::start);
    serverTraySetting(false);
    window().showConfiguration();
    chxtest::clickCheckBox(trayBox());
    chxtest::ModalSteps modals;
    // The press is queued before the click that opens the box.
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("applyButton"));
    EXPECT_EQ(calls("setShowSystemTrayIcon"), 1u);
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_TRUE(modals.seen()[0].text.startsWith(QStringLiteral("The tray icon cannot be shown")));
    EXPECT_TRUE(modals.seen()[0].text.contains(QStringLiteral("signalbox was not found"))) << modals.seen()[0].text.toStdString();
}

TEST(TrayProgram, FoundBesideLookglassElseInTheBuildTree)
{
    chxtest::TestEnvironment environment;
    const std::filesystem::path installed = environment.root() / "usr/bin";
    const std::filesystem::path build = environment.root() / "build";
    // Two fake programs, made executable by owner_all, one beside an installed binary and one at
    // the build tree's place.
    for (const std::filesystem::path& program : {installed / "signalbox", build / "signalbox/signalbox"}) {
        chxtest::TestEnvironment::writeFile(program, "#!/bin/sh\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // The build tree needs a lookglass directory so that a lookup from it reaches
    // build/signalbox/signalbox.
    std::filesystem::create_directories(build / "lookglass");
    const std::filesystem::path nowhere = environment.root() / "nowhere";
    const struct {
        std::filesystem::path programDirectory;
        std::filesystem::path found;
    } cases[] = {
        {installed, installed / "signalbox"},
        {build / "lookglass", build / "signalbox/signalbox"},
        {nowhere, nowhere / "signalbox"},
    };
    // From usr/bin the program beside it is found, from build/lookglass the build tree's one, and
    // from nowhere the path beside it comes back even though no file exists there, which start
    // then reports as not found.
    for (const auto& c : cases)
        EXPECT_EQ(trayprogram::find(FileLocation(chxtest::wide(c.programDirectory))).toString(), chxtest::wide(c.found));
    EXPECT_TRUE(trayprogram::start(FileLocation(chxtest::wide(nowhere / "signalbox"))).endsWith(QStringLiteral("was not found.")));
}

TEST_F(ConfigurationPageTest, TheDefaultOptionsAreSentWhenAcceptedEvenUnchanged)
{
    // Five default options are read; the sent list is checked at indexes 1 and 2, so it must be
    // the same values sent back.
    core.answer("getDefaultTrackingOptions", {FakeValue::list({0, 0, 1, 0, ""})});
    window().showConfiguration();
    chxtest::ModalSteps modals;
    // Cancel first: nothing is sent; then Ok sends the options even though none changed.
    modals.press(QStringLiteral("Cancel"));
    chxtest::click(button("setDefaultsButton"));
    EXPECT_EQ(calls("setDefaultTrackingOptions"), 0u);

    modals.press(QStringLiteral("Ok"));
    chxtest::click(button("setDefaultsButton"));
    ASSERT_EQ(calls("setDefaultTrackingOptions"), 1u);
    const FakeValue sent = core.callsOf("setDefaultTrackingOptions")[0].args[0];
    EXPECT_EQ(sent[1], FakeValue(0));
    EXPECT_EQ(sent[2], FakeValue(1));
}

class RepositoryMoveTest : public ConfigurationPageTest {
protected:
    // Types the new folder into the move dialog and presses Move.
    void moveTo(chxtest::ModalSteps& modals, const QString& folder)
    {
        // A step run on the next modal dialog, which here is the move dialog.
        modals.then([folder](QWidget* dialog) {
            chxtest::typeInto(chxtest::formChild<QLineEdit>(dialog, "newLocationEdit"), folder);
            chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Move"));
        });
    }
    // The folder is never created; it only travels as text to the fake server.
    QString target() const { return chxtest::qtext(environment.root() / "moved"); }
};

TEST_F(RepositoryMoveTest, SuccessIsAnnouncedAndThePageRefreshed)
{
    // Code 0 with an empty message counts as success.
    core.answer("migrateRepository", {FakeValue::list({"", 0})});
    window().showConfiguration();
    // Cleared after the page was shown, so the two reads of the path below are the dialog's and
    // the refresh's only.
    core.clearJournal();
    chxtest::ModalSteps modals;
    moveTo(modals, target());
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("moveRepButton"));
    ASSERT_EQ(modals.seen().size(), 2);
    EXPECT_EQ(modals.seen()[1].text, QStringLiteral("Successfully moved repository location."));
    ASSERT_EQ(calls("migrateRepository"), 1u);
    EXPECT_EQ(core.callsOf("migrateRepository")[0].args[0], FakeValue(target().toStdString()));
    EXPECT_EQ(calls("getRepositoryPath"), 2u); // the dialog's current folder, then the refresh
}

TEST_F(RepositoryMoveTest, Code50WithAnEmptyMessageOffersTheSameEntriesAgainUntilCancelled)
{
    // Code 50 with an empty message gives the sorry box, then reopens the dialog with the same
    // entry; pressing Cancel there ends the loop.
    core.answer("migrateRepository", {FakeValue::list({"", 50})});
    window().showConfiguration();
    chxtest::ModalSteps modals;
    moveTo(modals, target());
    modals.press(QStringLiteral("OK"));
    QString offeredAgain;
    modals.then([&](QWidget* dialog) {
        offeredAgain = chxtest::formChild<QLineEdit>(dialog, "newLocationEdit")->text();
        chxtest::ModalSteps::pressButton(dialog, QStringLiteral("Cancel"));
    });
    // One more read of the tray setting after the click shows that the page was refreshed once
    // when the loop ended.
    const std::size_t refreshesBefore = calls("getShowSystemTrayIcon");
    chxtest::click(button("moveRepButton"));
    ASSERT_EQ(modals.seen().size(), 3);
    EXPECT_EQ(modals.seen()[1].text, SORRY);
    EXPECT_EQ(modals.seen()[1].title, QStringLiteral("Chronodex"));
    EXPECT_EQ(offeredAgain, target());
    EXPECT_EQ(calls("migrateRepository"), 1u);
    EXPECT_EQ(calls("getShowSystemTrayIcon"), refreshesBefore + 1);
}

TEST_F(RepositoryMoveTest, AnotherCodeShowsTheServersMessageAsPlainTextAndEnds)
{
    // The markup in the message must show literally, so the box is checked for plain text format.
    core.answer("migrateRepository", {FakeValue::list({"No room for <b>history</b> on /mnt", 7})});
    window().showConfiguration();
    chxtest::ModalSteps modals;
    moveTo(modals, target());
    Qt::TextFormat format = Qt::AutoText;
    modals.then([&](QWidget* box) {
        format = qobject_cast<QMessageBox*>(box)->textFormat();
        chxtest::ModalSteps::pressButton(box, QStringLiteral("OK"));
    });
    chxtest::click(button("moveRepButton"));
    ASSERT_EQ(modals.seen().size(), 2);
    EXPECT_EQ(modals.seen()[1].text, QStringLiteral("No room for <b>history</b> on /mnt"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(calls("migrateRepository"), 1u);
}

TEST_F(RepositoryMoveTest, AnUnreachableCoreServerGivesTheSorryText)
{
    // Here the call itself fails, rather than returning a code.
    core.fail("migrateRepository", FAILURE);
    window().showConfiguration();
    chxtest::ModalSteps modals;
    moveTo(modals, target());
    modals.press(QStringLiteral("OK"));
    chxtest::click(button("moveRepButton"));
    ASSERT_EQ(modals.seen().size(), 2);
    EXPECT_EQ(modals.seen()[1].text, SORRY);
}

} // namespace
