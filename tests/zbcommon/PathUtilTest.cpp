/*
 * Checks how PathUtil resolves the config file, data directory, temporary folders and view-copy
 * folder, plus two FileUtil helpers. Each test runs against a TestEnvironment that supplies its
 * own root, home, data, cache and temporary folders. PathUtil keeps its answers for the life of
 * the process, so several tests depend on call order: the first call resolves and caches a value,
 * and later changes to settings or files are ignored until forgetCachedPaths runs. The fixture
 * clears those caches around each test.
 */
#include "zbcommon/FileUtil.h"
#include "zbcommon/PathUtil.h"

#include "platform/base/SettingsFile.h"
#include "platform/base/TextEncoding.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

// Expected paths go through UTF-8 so they compare directly with PathUtil's wide strings.
std::wstring wide(const fs::path& path) { return platform::fromUtf8(path.string()); }

// Each test sees the path caches as a new process would.
class PathUtilTest : public ::testing::Test {
protected:
    // env is constructed before this body runs and destroyed after the destructor body, so both
    // cache clears happen while the test's environment is in place.
    PathUtilTest() { PathUtil::forgetCachedPaths(); }
    ~PathUtilTest() override { PathUtil::forgetCachedPaths(); }

    TestEnvironment env;
};

} // namespace

TEST_F(PathUtilTest, DefaultConfigFileIsInTheDataHomeAndItsFolderIsCreated)
{
    // Asking for the config path must not create its folder; only getDataDirectory creates it, and
    // it returns the folder with a trailing slash.
    EXPECT_EQ(PathUtil::getConfigFilePath(), wide(env.dataHome() / "Chronodex/zb.xml"));
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.dataHome() / "Chronodex") + L"/");
    EXPECT_TRUE(fs::is_directory(env.dataHome() / "Chronodex"));
}

// The setting is read once, so rewriting it afterwards leaves the cached path unchanged.
TEST_F(PathUtilTest, ConfigFileSettingWinsAndIsKeptForTheProcess)
{
    platform::writeSettingText("configfile", (env.root() / "cfg/my.xml").string());
    EXPECT_EQ(PathUtil::getConfigFilePath(), wide(env.root() / "cfg/my.xml"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.root() / "cfg") + L"/");

    platform::writeSettingText("configfile", "/elsewhere/zb.xml");
    EXPECT_EQ(PathUtil::getConfigFilePath(), wide(env.root() / "cfg/my.xml"));
}

TEST_F(PathUtilTest, EmptyConfigFileSettingFallsBackToTheDefault)
{
    platform::writeSettingText("configfile", "");
    EXPECT_EQ(PathUtil::getConfigFilePath(), wide(env.dataHome() / "Chronodex/zb.xml"));
}

// setConfigFilePath beats the settings file for the config path. The data directory cached from
// the first path stays put even after a later setConfigFilePath.
TEST_F(PathUtilTest, SetConfigFilePathOverridesSettingsButNotACachedDataDirectory)
{
    platform::writeSettingText("configfile", "/from/settings.xml");
    PathUtil::setConfigFilePath(wide(env.root() / "cmd/zb.xml"));
    EXPECT_EQ(PathUtil::getConfigFilePath(), wide(env.root() / "cmd/zb.xml"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.root() / "cmd") + L"/");

    PathUtil::setConfigFilePath(wide(env.root() / "late/zb.xml"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.root() / "cmd") + L"/");
}

// A name with no folder part gives an empty data directory, and that empty answer is not cached,
// so the next path set is used.
TEST_F(PathUtilTest, BareConfigFileNameGivesAnEmptyDataDirectoryThatIsNotKept)
{
    PathUtil::setConfigFilePath(L"zb.xml");
    EXPECT_EQ(PathUtil::getDataDirectory(), L"");
    PathUtil::setConfigFilePath(wide(env.root() / "now/zb.xml"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.root() / "now") + L"/");
}

// The "/" fallback is checked only when the config path also came out empty; otherwise just the
// later known-path case is checked.
TEST_F(PathUtilTest, WithoutAnyHomeTheDataDirectoryIsTheRootUntilAPathIsKnown)
{
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // The password entry still names a home on a normal system; only check the fallback when
    // nothing at all is known.
    if (PathUtil::getConfigFilePath().empty()) {
        EXPECT_EQ(PathUtil::getDataDirectory(), L"/");
    }
    PathUtil::setConfigFilePath(wide(env.root() / "known/zb.xml"));
    EXPECT_EQ(PathUtil::getDataDirectory(), wide(env.root() / "known") + L"/");
}

// The first answer, false, is kept even after the file appears, until the caches are cleared.
TEST_F(PathUtilTest, ConfigFileExistenceIsAnsweredOnce)
{
    EXPECT_FALSE(PathUtil::configFileExists());
    TestEnvironment::writeFile(env.dataHome() / "Chronodex/zb.xml", "<x/>");
    EXPECT_FALSE(PathUtil::configFileExists());
    PathUtil::forgetCachedPaths();
    EXPECT_TRUE(PathUtil::configFileExists());
}

// Expected shape: the temp folder, then "/zb", then 2 to 6 digits, then "tmp/". For example,
// prefix "/tmp/x/zb" plus "123" plus "tmp/" passes. The size check of more than prefix plus 5 is
// what forces at least two digits, because "tmp/" takes four characters.
TEST_F(PathUtilTest, TemporaryFoldersAreNewEmptyAndNamedAfterTheTime)
{
    const std::wstring first = PathUtil::createTempDirectory();
    const std::wstring second = PathUtil::createTempDirectory();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "a name taken in the same millisecond is retried";
    for (const auto& folder : {first, second}) {
        const std::string path = platform::toUtf8(folder);
        const std::string prefix = env.tempDir().string() + "/zb";
        ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
        ASSERT_GT(path.size(), prefix.size() + 5) << path;
        EXPECT_EQ(path.substr(path.size() - 4), "tmp/") << path;
        // The digits are what lies between the prefix and the final "tmp/".
        const std::string digits = path.substr(prefix.size(), path.size() - prefix.size() - 4);
        EXPECT_TRUE(digits.size() >= 2 && digits.size() <= 6
                    && digits.find_first_not_of("0123456789") == std::string::npos) << path;
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(fs::is_empty(path));
    }
}

// TMPDIR points at a folder that does not exist, so creation fails and the empty text is the only
// signal.
TEST_F(PathUtilTest, TemporaryFolderThatCannotBeCreatedGivesAnEmptyText)
{
    env.setVariable("TMPDIR", (env.root() / "missing").string());
    EXPECT_EQ(PathUtil::createTempDirectory(), L"");
}

// A relative XDG_CACHE_HOME is ignored in favour of HOME/.cache, and asking for the folder does
// not create it.
TEST_F(PathUtilTest, ViewCopiesLiveInTheUsersCacheFolderNotTheSharedTemporaryFolder)
{
    EXPECT_EQ(PathUtil::getViewCopiesDirectory(), wide(env.cacheHome() / "Chronodex/views") + L"/");
    env.setVariable("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(PathUtil::getViewCopiesDirectory(), wide(env.home() / ".cache/Chronodex/views") + L"/");
    EXPECT_FALSE(fs::exists(env.home() / ".cache/Chronodex")) << "only the core server makes the folder";
}

// One trailing slash is ignored. A dangling symlink counts as existing. Empty text does not exist,
// and a wildcard is taken literally rather than expanded.
TEST(FileUtil, ExistenceIgnoresOneTrailingSlash)
{
    TestEnvironment env;
    fs::create_directories(env.root() / "folder");
    TestEnvironment::writeFile(env.root() / "file.txt", "x");
    fs::create_symlink(env.root() / "nowhere", env.root() / "dangling");
    const std::vector<std::pair<fs::path, bool>> cases = {
        {env.root() / "folder", true},     {env.root() / "folder/", true},
        {env.root() / "file.txt", true},   {env.root() / "missing", false},
        {env.root() / "dangling", true},   {"/", true},
        {"", false},                       {env.root() / "f*", false},
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(FileUtil::fileExists(wide(path)), exists) << path;
}

// The result is true only when the call made the folder: an existing folder, a path under a plain
// file and empty text all give false.
TEST(FileUtil, CreateDirectoryAnswersWhetherItCreatedTheFolder)
{
    TestEnvironment env;
    const std::wstring nested = wide(env.root() / "a/b/c");
    EXPECT_TRUE(FileUtil::createDirectory(nested));
    EXPECT_TRUE(fs::is_directory(env.root() / "a/b/c"));
    EXPECT_FALSE(FileUtil::createDirectory(nested)) << "it existed already";
    TestEnvironment::writeFile(env.root() / "plain", "x");
    EXPECT_FALSE(FileUtil::createDirectory(wide(env.root() / "plain/sub")));
    EXPECT_FALSE(FileUtil::createDirectory(L""));
}
