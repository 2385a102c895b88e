// View and "Open user guide" hand a file to the desktop's opener (xdg-open). When it cannot open
// the file, the user reads one plain sentence that says what failed and what to do; what the tool
// printed goes to the log, not into the box.
#include "ModalBoxDriver.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include "lookglass/dialogs/DesktopOpener.h"

#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"

#include <QWidget>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

const QString sorry = QStringLiteral("Sorry, but I was unable to complete the operation.");

class DesktopOpenerTest : public testing::Test {
protected:
    DesktopOpenerTest()
    {
        PathUtil::forgetCachedPaths();
        TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=1\n");
        Logger::getInstance()->forgetLogLevel();
        Logger::getInstance()->setLogFileName(L"CHX-GUI.log");
        fs::create_directories(bin);
        environment.setVariable("PATH", bin.string());
        TestEnvironment::writeFile(file, "notes\n");
    }
    ~DesktopOpenerTest() override { Logger::getInstance()->forgetLogLevel(); }

    // An xdg-open that prints what the real one prints on a desktop without the program asked for.
    void openerThatSays(const std::string& lines, int status)
    {
        TestEnvironment::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' " + lines + " >&2\nexit " +
                                                         std::to_string(status) + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }

    // The one box the user saw after asking to open the file.
    QString boxAfterOpening()
    {
        QWidget window;
        chxtest::ModalBoxDriver boxes;
        boxes.press(QStringLiteral("OK"));
        openWithDesktop(QString::fromStdString(file.string()), &window);
        EXPECT_TRUE(chxtest::waitForGui([&] { return !boxes.seen().isEmpty(); }));
        return boxes.seen().isEmpty() ? QString() : boxes.seen().front().text;
    }

    std::string logText() const { return TestEnvironment::readFile(environment.dataHome() / "Chronodex/CHX-GUI.log"); }

    TestEnvironment environment;
    const fs::path bin = environment.root() / "bin";
    const fs::path file = environment.home() / "notes.xyz";
};

TEST_F(DesktopOpenerTest, TheBoxSaysInOneSentenceWhatFailedAndWhatToDoAndTheLogHasTheToolsWords)
{
    struct Case {
        const char* situation;
        std::string toolSays; // arguments of printf, one line each
        int status;
        std::string logged;
    };
    const Case cases[] = {
        {"no program for the type",
         "'/usr/bin/xdg-open: 882: www-browser: not found' '/usr/bin/xdg-open: 882: lynx: not found' "
         "\"xdg-open: no method available for opening '$1'\"",
         3, "no method available for opening"},
        {"the program for the type is missing",
         "'/usr/bin/xdg-open: 811: x-terminal-emulator: not found'", 4, "x-terminal-emulator: not found"},
        {"the opener fails without a word", "", 1, "xdg-open ended with status 1"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.situation);
        openerThatSays(each.toolSays.empty() ? std::string("''") : each.toolSays, each.status);
        const QString text = boxAfterOpening();
        ASSERT_TRUE(text.startsWith(sorry + QLatin1Char('\n'))) << text.toStdString();
        const QString sentence = text.mid(sorry.size() + 1);
        EXPECT_FALSE(sentence.contains(QLatin1Char('\n'))) << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(QStringLiteral("install a program for this type of file"))
                    || sentence.contains(QStringLiteral("No program for this type of file is installed")))
            << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral("not found")) || sentence.contains(QStringLiteral("no method")))
            << sentence.toStdString();
        const std::string log = logText();
        EXPECT_NE(log.find("ERROR openWithDesktop Cannot open " + file.string()), std::string::npos) << log;
        EXPECT_NE(log.find(each.logged), std::string::npos) << log;
    }
}

TEST_F(DesktopOpenerTest, WithoutAnOpenerTheBoxSaysWhatToInstall)
{
    EXPECT_EQ(boxAfterOpening(), sorry + QStringLiteral("\nNo desktop opener was found: install xdg-utils (xdg-open)."));
}

} // namespace
