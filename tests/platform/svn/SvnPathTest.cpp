/*
 * Checks the path helpers. canonicalPath collapses doubled separators, trailing separators and '.'
 * segments, and isCanonicalPath rejects forms that still contain them. absoluteCanonicalPath also
 * resolves '..' and relative paths against the current directory. The last test checks that, after
 * initialiseSvnLibrary, the working-copy library's assertion on a relative path returns an error.
 */
#include "platform/svn/SvnPath.h"

#include "platform/svn/AprPool.h"
#include "platform/svn/SvnLibrary.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <svn_error_codes.h>
#include <svn_wc.h>

TEST(SvnPath, CanonicalFormOfLocalPaths)
{
    // Every canonical result must itself pass isCanonicalPath, so canonicalPath is checked to
    // leave its own output unchanged.
    const struct {
        const char* given;
        const char* canonical;
    } cases[] = {
        {"/w/a.txt", "/w/a.txt"},
        {"/w/d/", "/w/d"},
        {"/w//d///a.txt", "/w/d/a.txt"},
        {"/w/./a.txt", "/w/a.txt"},
        {"/", "/"},
        {"//", "/"},
        {"w/d/", "w/d"},
        {"", ""},
        {".", ""},
        {"/w/caf\xc3\xa9 d/\xe2\x82\xac.txt", "/w/caf\xc3\xa9 d/\xe2\x82\xac.txt"},
    };
    // Both "." and the empty path become the empty string, while non-ASCII bytes in a name pass
    // through unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::canonicalPath(c.given), c.canonical) << c.given;
        EXPECT_TRUE(platform::isCanonicalPath(c.canonical)) << c.canonical;
    }
    EXPECT_FALSE(platform::isCanonicalPath("/w/d/"));
    EXPECT_FALSE(platform::isCanonicalPath("/w//d"));
}

TEST(SvnPath, AbsoluteFormResolvesRelativeAndParentSegments)
{
    const std::string cwd = std::filesystem::current_path().string();
    // '..' removes the segment before it and the trailing separator is dropped, so /w/d/../a.txt/
    // becomes /w/a.txt.
    EXPECT_EQ(platform::absoluteCanonicalPath("/w/d/../a.txt/"), "/w/a.txt");
    // A relative path is joined to the current directory before it is made canonical, so the
    // expected value is built the same way.
    EXPECT_EQ(platform::absoluteCanonicalPath("sub//a.txt"), platform::canonicalPath(cwd + "/sub/a.txt"));
}

// The working-copy library asserts that the paths it gets are absolute; with the library
// initialised that assertion must come back as an error.
TEST(SvnPath, WorkingCopyCallWithARelativePathFailsWithoutAborting)
{
    platform::initialiseSvnLibrary();
    platform::AprPool pool;
    svn_wc_context_t* context = nullptr;
    // Creating the context must return SVN_NO_ERROR (null); otherwise the call below would test
    // nothing.
    ASSERT_EQ(svn_wc_context_create(&context, nullptr, pool, pool), nullptr);
    svn_node_kind_t kind = svn_node_unknown;
    svn_error_t* error = svn_wc_read_kind2(&kind, context, "relative/path", TRUE, FALSE, pool);
    ASSERT_NE(error, nullptr);
    // The assertion failure may be wrapped, so svn_error_find_cause searches the whole chain for
    // SVN_ERR_ASSERTION_FAIL.
    EXPECT_NE(svn_error_find_cause(error, SVN_ERR_ASSERTION_FAIL), nullptr);
    svn_error_clear(error);
}
