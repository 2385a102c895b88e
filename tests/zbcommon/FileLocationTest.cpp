#include "zbcommon/FileLocation.h"

#include "TestEnvironment.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

TEST(FileLocation, ParsingNormalisesTrailingSlashesAndKeepsTheRoot)
{
    struct Case {
        std::wstring text;
        std::wstring stored; // toString
        std::wstring local;
        bool url;
    };
    const std::vector<Case> cases = {
        {L"/docs/", L"/docs", L"/docs", false},
        {L"/docs///", L"/docs", L"/docs", false},
        {L"/", L"/", L"/", false},
        {L"///", L"/", L"/", false},
        {L"", L"", L"", false},
        {L"file:///docs/a.txt", L"file:///docs/a.txt", L"/docs/a.txt", true},
        {L"file:///docs/", L"file:///docs", L"/docs", true},
        {L"file:///", L"file:///", L"/", true},
        {L"FILE:///docs", L"FILE:///docs", L"FILE:///docs", false},
        {L" file:///docs", L" file:///docs", L" file:///docs", false},
        {L"file://host/docs", L"file://host/docs", L"file://host/docs", false},
    };
    for (const auto& [text, stored, local, url] : cases) {
        const FileLocation location(text);
        EXPECT_EQ(location.toString(), stored) << text;
        EXPECT_EQ(location.getLocalPath(), local) << text;
        EXPECT_EQ(location.isUrl(), url) << text;
        // Only the empty string is empty; "/" is not.
        EXPECT_EQ(location.isEmpty(), text.empty()) << text;
    }
}

TEST(FileLocation, Utf8FormsInAndOut)
{
    EXPECT_EQ(FileLocation(L"/d\u00f6cs/a.txt").toUTF8(), "/d\xc3\xb6" "cs/a.txt");
    EXPECT_EQ(FileLocation(L"file:///x").toUTF8(), "file:///x");
    EXPECT_EQ(FileLocation().toUTF8(), "");

    FileLocation location(L"/kept");
    // A null pointer leaves the location as it was instead of clearing it.
    location.setFromUTF8(nullptr);
    EXPECT_EQ(location.toString(), L"/kept");
    location.setFromUTF8("file:///d\xc3\xb6" "cs/");
    EXPECT_EQ(location.toString(), L"file:///d\u00f6cs");
    // The UTF-8 URL with a trailing slash equals the wide plain form, because equality goes by the
    // normalised local path.
    EXPECT_EQ(location, FileLocation(L"/d\u00f6cs")) << "UTF-8 and wide parsing agree";
}

TEST(FileLocation, EqualityIsByPathWithCase)
{
    // Comparison is case-sensitive, while the URL and plain forms, and trailing slashes, make no
    // difference.
    const std::vector<std::tuple<std::wstring, std::wstring, bool>> cases = {
        {L"/docs/", L"/docs", true},
        {L"file:///x", L"/x", true},
        {L"/Docs", L"/docs", false},
        {L"/docs/a", L"/docs/a/", true},
        {L"", L"", true},
        {L"/", L"file:///", true},
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(FileLocation(a) == FileLocation(b), equal) << a << L" vs " << b;
        EXPECT_EQ(FileLocation(a) == b, equal) << a << L" vs text " << b;
    }
}

TEST(FileLocation, OrderingIsStrictWeakAndConsistentWithEquality)
{
    std::vector<FileLocation> locations;
    // Chosen to stress ordering: '.' and '0' sit just below and just above '/' in code order. The
    // list also has URL and plain twins, a trailing slash, a case variant, the empty path and a
    // non-ASCII name.
    for (const wchar_t* text : {L"/a/b", L"/a0b", L"/a.b", L"/a", L"file:///a/b", L"/", L"", L"/A/b", L"/a/b/",
                                L"/a/b/c", L"/\u00e4", L"file:///a0b"})
        locations.emplace_back(text);
    for (const auto& a : locations) {
        EXPECT_FALSE(a < a);
        for (const auto& b : locations) {
            EXPECT_FALSE(a < b && b < a);
            // Incomparable means equal, so a map keeps distinct paths apart.
            EXPECT_EQ(!(a < b) && !(b < a), a == b) << a.toString() << L" / " << b.toString();
            // Transitivity is checked over every triple, 12 cubed or 1728 combinations.
            for (const auto& c : locations) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
            }
        }
    }
    std::map<FileLocation, int> byLocation;
    byLocation[FileLocation(L"/a/b")] = 1;
    byLocation[FileLocation(L"/a0b")] = 2;
    // The URL form with a trailing slash lands on the same key as "/a/b", so it overwrites 1 with
    // 3 and the map keeps two keys.
    byLocation[FileLocation(L"file:///a/b/")] = 3;
    EXPECT_EQ(byLocation.size(), 2u);
    EXPECT_EQ(byLocation[FileLocation(L"/a/b")], 3);
}

TEST(FileLocation, ParentTestIsByPathPrefixAtASlash)
{
    // A parent must be a proper prefix ending at a slash. "/docs" is not the parent of "/docsx" or
    // of itself, the root is not its own parent, and an empty path is a parent of nothing and a
    // child of nothing.
    const std::vector<std::tuple<std::wstring, std::wstring, bool>> cases = {
        {L"/docs", L"/docs/a.txt", true},
        {L"/docs/", L"/docs/sub/b", true},
        {L"/docs", L"/docs", false},
        {L"/docs", L"/docsx", false},
        {L"/Docs", L"/docs/a", false},
        {L"/", L"/docs", true},
        {L"/", L"/", false},
        {L"file:///docs", L"/docs/a", true},
        {L"", L"/docs", false},
        {L"/docs", L"", false},
    };
    for (const auto& [parent, child, expected] : cases)
        EXPECT_EQ(FileLocation(parent).isParentOf(FileLocation(child)), expected) << parent << L" of " << child;
}

TEST(FileLocation, PartsOfAPath)
{
    struct Case {
        std::wstring text;
        std::wstring parent;
        std::wstring fileName;
    };
    // "/docs" goes up to "/", and "/" goes up to the empty location. A slashless relative name
    // also has an empty parent, and a doubled slash collapses on the way up.
    const std::vector<Case> cases = {
        {L"/docs/a.txt", L"/docs", L"a.txt"},
        {L"/docs", L"/", L"docs"},
        {L"/", L"", L""},
        {L"relative", L"", L"relative"},
        {L"dir/name", L"dir", L"name"},
        {L"/docs//a", L"/docs", L"a"},
        {L"file:///docs/a.txt", L"file:///docs", L"a.txt"},
        {L"file:///docs", L"file:///", L"docs"},
        {L"file:///", L"", L""},
    };
    for (const auto& [text, parent, fileName] : cases) {
        EXPECT_EQ(FileLocation(text).getParent().toString(), parent) << text;
        EXPECT_EQ(FileLocation(text).getFileName(), fileName) << text;
    }
}

TEST(FileLocation, AppendAddsTextWithoutASeparator)
{
    // append concatenates the text and then applies the trailing-slash normalisation, so "/docs"
    // plus "a.txt" gives "/docsa.txt" and the caller must supply the separator.
    FileLocation location(L"/docs");
    EXPECT_EQ(location.append(L"a.txt").toString(), L"/docsa.txt");
    EXPECT_EQ(FileLocation(L"/").append(L"a.txt").toString(), L"/a.txt");
    EXPECT_EQ(FileLocation(L"file:///docs").append(L"/sub/").toString(), L"file:///docs/sub");
}

TEST(FileLocation, DirectoryTestsReadTheFileSystemOncePerValue)
{
    TestEnvironment env;
    const fs::path folder = env.root() / "folder";
    fs::create_directories(folder);
    TestEnvironment::writeFile(folder / "a.txt", "x");
    const auto wide = [](const fs::path& path) { return std::wstring(path.wstring()); };

    const FileLocation directory(wide(folder));
    EXPECT_TRUE(directory.isDirectory());
    EXPECT_FALSE(directory.isFile());
    // For a directory, getDirectory is the location itself; for a file, it is the containing
    // folder.
    EXPECT_EQ(directory.getDirectory(), directory);
    EXPECT_EQ(directory.getFileName(), L"folder");

    const FileLocation file(wide(folder / "a.txt"));
    EXPECT_FALSE(file.isDirectory());
    EXPECT_EQ(file.getDirectory(), directory);

    const FileLocation missing(wide(folder / "missing"));
    // A missing path counts as a file.
    EXPECT_TRUE(missing.isFile()) << "a path that does not exist is no directory";
    fs::create_directories(folder / "missing");
    // A negative answer is not cached, so the same object reports a directory once the folder
    // exists.
    EXPECT_TRUE(missing.isDirectory()) << "a failed read is tried again";

    // Copies keep what was read; assignment reads again.
    fs::remove_all(folder);
    // The folder is already gone, yet the copy still says directory because it carries the
    // original's cached answer. The assigned object reads the disk again and gets false.
    const FileLocation copy(directory);
    EXPECT_TRUE(copy.isDirectory());
    FileLocation assigned;
    assigned = directory;
    EXPECT_FALSE(assigned.isDirectory());
}
