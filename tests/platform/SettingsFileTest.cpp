/*
 * Exercises the settings file, kept as name=value lines in the config home under a vendor folder.
 * SettingsKey::open reads it and gives nothing when it is missing, is a folder or cannot be read.
 * readText and readNumber look values up by name, and the writer functions rewrite single lines in
 * place. Each test builds a TestEnvironment first, so settingsFilePath() resolves under that
 * environment's config home, as the first test checks.
 */
#include "platform/base/SettingsFile.h"
#include "platform/base/SystemError.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

TEST(SettingsFile, LivesInTheConfigHomeUnderTheVendorFolder)
{
    TestEnvironment env;
    EXPECT_EQ(platform::settingsFilePath(), env.configHome() / "Quarnel/Chronodex.conf");
}

TEST(SettingsFile, KeyIsMissingWithoutAReadableFile)
{
    TestEnvironment env;
    EXPECT_FALSE(platform::SettingsKey::open());

    // A folder in the file's place is no key either.
    fs::create_directories(platform::settingsFilePath());
    EXPECT_FALSE(platform::SettingsKey::open());
}

TEST(SettingsFile, UnreadableFileIsNoKey)
{
    // Mode 0 does not keep root from reading, so for root the expectation would fail and the test
    // is skipped.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TestEnvironment env;
    TestEnvironment::writeFile(platform::settingsFilePath(), "loglevel=5\n");
    ::chmod(platform::settingsFilePath().c_str(), 0);
    EXPECT_FALSE(platform::SettingsKey::open());
}

TEST(SettingsFile, ReadsTextAndNumbersAfterTheReadRules)
{
    TestEnvironment env;
    // Read rules shown by the expectations: a trailing \r is dropped, lines without = are ignored,
    // the first = splits name from value so later ones stay in the value, and of the two loglevel
    // lines the first, 5, is the one read.
    TestEnvironment::writeFile(platform::settingsFilePath(),
                               "configfile=/cfg/my zb.xml\r\n"
                               "not a value line\n"
                               "empty=\n"
                               "loglevel=5\n"
                               "loglevel=7\n"
                               "negative=-3\n"
                               "plus=+4\n"
                               "word=abc\n"
                               "spaced= 5\n"
                               "trailing=5x\n"
                               "huge=2147483648\n"
                               "largest=2147483647\n"
                               "signs=+-1\n"
                               "with=equals=inside\n");
    const auto key = platform::SettingsKey::open();
    ASSERT_TRUE(key);

    EXPECT_EQ(key->readText("configfile"), "/cfg/my zb.xml");
    EXPECT_EQ(key->readText("empty"), "");
    EXPECT_EQ(key->readText("with"), "equals=inside");
    EXPECT_FALSE(key->readText("missing"));
    EXPECT_FALSE(key->readText("not a value line"));

    // readNumber takes an optional single sign and decimal digits that fit an int32: 2147483647
    // reads, 2147483648 is refused, and a leading space, trailing letters, +-1 or an empty value
    // give nothing.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> numbers = {
        {"loglevel", 5}, {"negative", -3}, {"plus", 4},           {"largest", 2147483647},
        {"word", {}},    {"spaced", {}},   {"trailing", {}},      {"huge", {}},
        {"signs", {}},   {"empty", {}},    {"missing", {}},       {"configfile", {}},
    };
    for (const auto& [name, expected] : numbers)
        EXPECT_EQ(key->readNumber(name), expected) << name;
}

TEST(SettingsFile, WriterReplacesOneValueAndKeepsTheOtherLines)
{
    TestEnvironment env;
    const fs::path file = platform::settingsFilePath();
    // The mode 0640 set here must survive the rewrites, as the stat check at the end confirms.
    TestEnvironment::writeFile(file, "# kept\nconfigfile=/cfg/zb.xml\nloglevel=1\nother=x\n");
    ::chmod(file.c_str(), 0640);

    // Replacing a value leaves every other line in place, the comment line included.
    platform::writeSettingNumber("loglevel", 8);
    EXPECT_EQ(TestEnvironment::readFile(file), "# kept\nconfigfile=/cfg/zb.xml\nloglevel=8\nother=x\n");

    // A new name is appended after the last line; removing a name drops its whole line.
    platform::writeSettingText("added", "a b");
    platform::removeSetting("configfile");
    EXPECT_EQ(TestEnvironment::readFile(file), "# kept\nloglevel=8\nother=x\nadded=a b\n");

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the file keeps its mode";
    // Only the settings file may remain in the folder, so any temporary file a writer uses must be
    // gone afterwards.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path(), file) << "no temporary file is left behind";
}

TEST(SettingsFile, WriterCreatesFolderAndFileAndRefusesLineBreaks)
{
    TestEnvironment env;
    // Neither folder nor file exist yet; the writer creates both, and the negative value reads
    // back through readNumber.
    platform::writeSettingNumber("loglevel", -2);
    const auto key = platform::SettingsKey::open();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readNumber("loglevel"), -2);

    // A value with a line break or a name with = would add or split lines, so both throw, and the
    // value written before is left as it was.
    EXPECT_THROW(platform::writeSettingText("configfile", "a\nloglevel=9"), std::invalid_argument);
    EXPECT_THROW(platform::writeSettingText("a=b", "1"), std::invalid_argument);
    EXPECT_EQ(platform::SettingsKey::open()->readNumber("loglevel"), -2);

    // Removing from a file that does not exist creates nothing.
    fs::remove(platform::settingsFilePath());
    platform::removeSetting("loglevel");
    EXPECT_FALSE(fs::exists(platform::settingsFilePath()));
}

TEST(SettingsFile, WriterReportsAFolderItCannotCreate)
{
    TestEnvironment env;
    TestEnvironment::writeFile(env.root() / "blocker", "a file, not a folder");
    // The third argument points the writer at a file below a regular file, so creating its folder
    // fails and a SystemError is thrown.
    EXPECT_THROW(platform::writeSettingNumber("loglevel", 1, env.root() / "blocker/Chronodex.conf"),
                 platform::SystemError);
}
