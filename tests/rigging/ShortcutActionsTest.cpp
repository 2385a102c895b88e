// The shortcuts on the desktop and in the applications menu, with an installation folder that
// holds characters the desktop entry must quote.
#include "ScriptedUserInterface.h"
#include "RunProgram.h"
#include "TestEnvironment.h"

#include "platform/base/TextEncoding.h"
#include "rigging/ActionFrame.h"
#include "rigging/InstallSession.h"
#include "rigging/RemovalActions.h"
#include "zbcommon/PathUtil.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using chxtest::TestEnvironment;
using rigging::ACTION_FAILED;
using rigging::ACTION_SUCCEEDED;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh environment and an install folder whose path holds a space and a percent
// sign, with the three files the entries point at. Members are initialized in declaration order,
// so installFolder can use env and session gets an already built userInterface.
class ShortcutActionsTest : public testing::Test {
protected:
    ShortcutActionsTest()
    {
        // This runs in the body, after env is built, so the paths looked up later in the test
        // start without ones kept from before.
        PathUtil::forgetCachedPaths();
        TestEnvironment::writeFile(installFolder / "lookglass", "#!/bin/sh\n");
        // perm_options::add sets only the owner's execute bit and keeps the bits writeFile gave.
        // The second script gets the same treatment below.
        fs::permissions(installFolder / "lookglass", fs::perms::owner_exec, fs::perm_options::add);
        TestEnvironment::writeFile(installFolder / "UserGuide.html", "<html></html>\n");
        TestEnvironment::writeFile(installFolder / "chronodex-setup", "#!/bin/sh\n");
        fs::permissions(installFolder / "chronodex-setup", fs::perms::owner_exec, fs::perm_options::add);
    }

    // The actions take their input from the session's CUSTOM_ACTION_DATA property, so it is set
    // just before each call. The returned code is then compared with ACTION_SUCCEEDED or
    // ACTION_FAILED.
    std::uint32_t run(std::uint32_t (*action)(rigging::InstallSession*), const std::wstring& data)
    {
        session.setProperty(rigging::CUSTOM_ACTION_DATA, data);
        return action(&session);
    }

    // Four fields joined by "<>": the install folder, the menu folder name, the uninstaller and
    // its argument. With "Chronodex" the entries land in applications/Chronodex, and the uninstall
    // entry's Exec ends in chronodex-setup" uninstall.
    std::wstring programFolderData() const
    {
        return wide(installFolder) + L"<>Chronodex<>" + wide(installFolder / "chronodex-setup") + L"<>uninstall";
    }

    static std::wstring wide(const fs::path& path) { return platform::fromUtf8(path.string()); }

    // Returns "" only when the validator exits 0 with empty output. Otherwise the exit code is
    // prefixed, so a failure with no output still differs from "".
    static std::string validation(const fs::path& file)
    {
        const auto result = chxtest::runProgram({"desktop-file-validate", file.string()});
        return result.exitCode == 0 ? result.output : "exit " + std::to_string(result.exitCode) + ": " + result.output;
    }

    TestEnvironment env;
    // The space forces the Exec path into quotes. The "%" must appear doubled, because a single
    // "%" starts a field code in a desktop entry.
    fs::path installFolder = env.root() / "My Programs 100%" / "bin";
    fs::path menuFolder = env.dataHome() / "applications/Chronodex";
    fs::path desktopLink = env.home() / "Desktop/Chronodex.desktop";
    chxtest::ScriptedUserInterface userInterface;
    rigging::InstallSession session{userInterface};
};

} // namespace

TEST_F(ShortcutActionsTest, EntriesAreValidAndStartWhatTheyName)
{
    ASSERT_EQ(run(&CreateDesktopLinks, wide(installFolder)), ACTION_SUCCEEDED);
    ASSERT_EQ(run(&CreateProgramFolderLinks, programFolderData()), ACTION_SUCCEEDED);
    EXPECT_EQ(session.property(L"ARPINSTALLLOCATION"), wide(installFolder));

    // The opening quote and the escaped folder, for example "/tmp/r/My Programs 100%%/bin. Each
    // expected Exec line appends the file name and the closing quote, so the whole path is one
    // quoted argument.
    const std::string quotedFolder = "\"" + env.root().string() + "/My Programs 100%%/bin";
    const std::vector<std::pair<fs::path, std::vector<std::string>>> entries = {
        {desktopLink, {"Name=Chronodex\n", "Exec=" + quotedFolder + "/lookglass\"\n", "Terminal=false", "Icon=chronodex\n"}},
        {menuFolder / "Chronodex.desktop",
         {"Name=Chronodex\n", "Exec=" + quotedFolder + "/lookglass\"\n", "Icon=chronodex\n"}},
        {menuFolder / "UserGuide.desktop", {"Name=User Guide\n", "Exec=xdg-open " + quotedFolder + "/UserGuide.html\"\n"}},
        {menuFolder / "Uninstall Chronodex.desktop",
         {"Name=Uninstall Chronodex\n", "Exec=" + quotedFolder + "/chronodex-setup\" uninstall\n", "Terminal=true",
          "Icon=chronodex\n"}},
    };
    // Lines ending in "\n" must match up to the end of a line, so "Icon=chronodex\n" would not
    // accept a longer icon name.
    for (const auto& [file, lines] : entries) {
        EXPECT_EQ(validation(file), "") << file;
        const std::string text = TestEnvironment::readFile(file);
        for (const auto& line : lines)
            EXPECT_THAT(text, HasSubstr(line)) << file;
    }
    // A document is no program of ours.
    EXPECT_THAT(TestEnvironment::readFile(menuFolder / "UserGuide.desktop"), testing::Not(HasSubstr("Icon=")));
    // The zero-initialized stat buffer is read only after stat succeeds.
    struct stat status {};
    ASSERT_EQ(::stat(desktopLink.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR) << "a desktop launcher is trusted only when executable";
}

// A repair after an interrupted removal finds the menu folder there: our entries are written
// again, the user's own stay.
TEST_F(ShortcutActionsTest, AnExistingMenuFolderIsRepaired)
{
    // A damaged entry of ours and a file of the user's already sit in the menu folder.
    TestEnvironment::writeFile(menuFolder / "Chronodex.desktop", "damaged");
    TestEnvironment::writeFile(menuFolder / "mine.desktop", "mine");
    EXPECT_EQ(run(&CreateProgramFolderLinks, programFolderData()), ACTION_SUCCEEDED);
    EXPECT_EQ(validation(menuFolder / "Chronodex.desktop"), "");
    EXPECT_TRUE(fs::exists(menuFolder / "UserGuide.desktop"));
    EXPECT_EQ(TestEnvironment::readFile(menuFolder / "mine.desktop"), "mine");
}

TEST_F(ShortcutActionsTest, AMenuFolderNameThatIsNoPlainNameIsRefused)
{
    // The placeholder makes the applications folder exist, so the symlink "Linked" can be created
    // in it, pointing at the home folder.
    TestEnvironment::writeFile(env.dataHome() / "applications/placeholder", "");
    fs::create_directory_symlink(env.home(), env.dataHome() / "applications/Linked");
    // The name must be one plain component. Empty, ".", "..", a path with a slash or an existing
    // symlink are all refused.
    for (const std::wstring name : {L"", L".", L"..", L"../x", L"a/b", L"Linked"}) {
        const std::wstring data = wide(installFolder) + L"<>" + name + L"<>" + wide(installFolder / "chronodex-setup")
                                  + L"<>uninstall";
        EXPECT_EQ(run(&CreateProgramFolderLinks, data), ACTION_FAILED) << platform::toUtf8(name);
    }
    // These are the places an entry would land if "Linked", "..", "" or "." were followed.
    EXPECT_FALSE(fs::exists(env.home() / "Chronodex.desktop"));
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex.desktop"));
    EXPECT_FALSE(fs::exists(env.dataHome() / "applications/Chronodex.desktop"));
    // A refused call leaves no install location recorded.
    EXPECT_TRUE(session.property(L"ARPINSTALLLOCATION").empty());
}

TEST_F(ShortcutActionsTest, RemovalTakesOurEntriesOnly)
{
    ASSERT_EQ(run(&CreateDesktopLinks, wide(installFolder)), ACTION_SUCCEEDED);
    ASSERT_EQ(run(&CreateProgramFolderLinks, programFolderData()), ACTION_SUCCEEDED);
    TestEnvironment::writeFile(env.home() / "Desktop/mine.desktop", "mine");
    // The desktop removal takes no data; the menu removal takes the folder name.
    EXPECT_EQ(run(&RemoveDesktopLinks, L""), ACTION_SUCCEEDED);
    EXPECT_EQ(run(&RemoveProgramFolderLinks, L"Chronodex"), ACTION_SUCCEEDED);
    EXPECT_FALSE(fs::exists(desktopLink));
    // The whole menu folder goes, not only its entries.
    EXPECT_FALSE(fs::exists(menuFolder));
    EXPECT_TRUE(fs::exists(env.home() / "Desktop/mine.desktop"));
    // Nothing left to remove is no failure.
    EXPECT_EQ(run(&RemoveDesktopLinks, L""), ACTION_SUCCEEDED);
    EXPECT_EQ(run(&RemoveProgramFolderLinks, L"Chronodex"), ACTION_SUCCEEDED);
}
