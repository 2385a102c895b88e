// Type names, icons and the folder flag of paths the history shows, existing or not.
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "lookglass/history/FileTypeIconHelper.h"

#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using chxtest::FakeValue;
namespace fs = std::filesystem;

// Each test gets its own environment, whose root holds the paths it creates, and a private bus.
class FileTypeIconHelperTest : public ::testing::Test {
protected:
    FileLocation location(const fs::path& path) const { return FileLocation(StringUtil::convertFromUTF8(path.string())); }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
};

// The folder exists on disk, so the helper answers without any call reaching the fake core server:
// its journal stays empty.
TEST_F(FileTypeIconHelperTest, AnExistingFolderIsAnsweredFromTheDisk)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    fs::create_directories(environment.root() / "docs");
    FileTypeIconHelper helper;
    QPixmap pixmap;
    std::wstring type;
    bool folder = false;
    helper.getIconAndType(location(environment.root() / "docs"), 3, pixmap, type, folder);
    EXPECT_TRUE(folder);
    EXPECT_EQ(type, L"File Folder");
    EXPECT_EQ(pixmap.toImage(), helper.folderPixmap().toImage());
    EXPECT_TRUE(core.journal().empty());
}

// The path does not exist, so the helper asks the core server; the second argument of that call is
// the revision passed in, 12 here.
TEST_F(FileTypeIconHelperTest, AGoneObjectIsAFolderWhenTheCoreServerSaysItWasOne)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    core.answer("isDirectory", {1});
    FileTypeIconHelper helper;
    QPixmap pixmap;
    std::wstring type;
    bool folder = false;
    helper.getIconAndType(location(environment.root() / "gone"), 12, pixmap, type, folder);
    EXPECT_TRUE(folder);
    EXPECT_EQ(type, L"File Folder");
    ASSERT_EQ(core.callsOf("isDirectory").size(), 1u);
    EXPECT_EQ(core.callsOf("isDirectory")[0].args[1], FakeValue(12));
}

// No fake server is started, so the question cannot be answered. The folder flag starts true to
// show that the helper resets it, and the type must come from the name's type, not the bare
// extension.
TEST_F(FileTypeIconHelperTest, AGoneFileWithTheCoreServerUnreachableIsTypedByItsName)
{
    FileTypeIconHelper helper;
    QPixmap pixmap;
    std::wstring type;
    bool folder = true;
    helper.getIconAndType(location(environment.root() / "report.txt"), 2, pixmap, type, folder);
    EXPECT_FALSE(folder);
    EXPECT_FALSE(type.empty());
    EXPECT_NE(type, L"txt");
    EXPECT_FALSE(pixmap.isNull());
}

// describeFileName needs no server or disk: a name with no extension becomes "File", an unknown
// one its last extension, and a leading dot counts as the start of an extension. A known double
// extension such as tar.gz is not reduced to its last part.
TEST(FileTypeNames, NamesTheTypeDatabaseDoesNotKnowFallBackToTheirExtension)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* type;
    };
    for (const Case c : {Case{L"noextensionhere", L"File"}, Case{L"notes.qqzz", L"qqzz"},
                         Case{L"backup.old.qqzz", L"qqzz"}, Case{L".qqzzrc", L"qqzzrc"}}) {
        SCOPED_TRACE(StringUtil::convertToUTF8(c.name));
        const FileTypeDescription description = FileTypeIconHelper::describeFileName(c.name);
        EXPECT_EQ(description.typeName, c.type);
        EXPECT_FALSE(description.isFolder);
        EXPECT_TRUE(description.iconName.isEmpty());
    }
    EXPECT_NE(FileTypeIconHelper::describeFileName(L"archive.tar.gz").typeName, L"gz");
}

} // namespace
