/*
 * Checks how Subversion errors become platform::SvnError exceptions. A wrapped chain must give one
 * message, outermost first and joined by ": ", with its codes kept for lookup. A link with no
 * message must get the library's text, and an APR status must have APR's reason appended. Once
 * initialiseSvnLibrary has run, a failed SVN_ERR_ASSERT must return an error instead of aborting.
 */
#include "platform/svn/SvnError.h"

#include "platform/svn/SvnLibrary.h"

#include <gtest/gtest.h>
#include <svn_error.h>
#include <svn_error_codes.h>

namespace {

svn_error_t* failingAssertion()
{
    // This returns an assertion error only if the library's malfunction handler is set to return
    // errors; the last test relies on initialiseSvnLibrary setting it.
    SVN_ERR_ASSERT(1 + 1 == 3);
    return SVN_NO_ERROR;
}

} // namespace

TEST(SvnError, CarriesTheMessageChainOutermostFirstAndItsCodes)
{
    platform::initialiseSvnLibrary();
    svn_error_t* inner = svn_error_create(SVN_ERR_WC_NOT_WORKING_COPY, nullptr, "'/x' is not a working copy");
    svn_error_t* outer = svn_error_quick_wrap(inner, "svn status operation failed");
    try {
        platform::checkSvn(outer);
        FAIL() << "no exception";
    } catch (const platform::SvnError& error) {
        EXPECT_STREQ(error.what(), "svn status operation failed: '/x' is not a working copy");
        // svn_error_quick_wrap gives the wrapper its child's code, so both links carry
        // SVN_ERR_WC_NOT_WORKING_COPY.
        EXPECT_EQ(error.aprStatus(), SVN_ERR_WC_NOT_WORKING_COPY);
        EXPECT_TRUE(error.hasCause(SVN_ERR_WC_NOT_WORKING_COPY));
        EXPECT_FALSE(error.hasCause(SVN_ERR_SQLITE_BUSY));
        EXPECT_EQ(error.messages().size(), 2u);
    }
}

TEST(SvnError, LinkWithoutMessageGetsTheLibraryTextForItsCode)
{
    platform::initialiseSvnLibrary();
    svn_error_t* error = svn_error_create(SVN_ERR_SQLITE_BUSY, nullptr, nullptr);
    const std::string text = platform::svnErrorText(error);
    // The caller still owns the error after svnErrorText, so it is cleared here.
    svn_error_clear(error);
    EXPECT_FALSE(text.empty());
}

TEST(SvnError, AprFailureNamesWhatFailedAndAprsReason)
{
    const platform::SvnError error("Could not create APR pool", APR_ENOMEM);
    EXPECT_EQ(error.aprStatus(), APR_ENOMEM);
    // rfind at position 0 tests for a prefix; the next check requires some reason text from APR
    // after that prefix.
    EXPECT_EQ(std::string(error.what()).rfind("Could not create APR pool: ", 0), 0u);
    EXPECT_GT(std::string(error.what()).size(), std::string("Could not create APR pool: ").size());
}

TEST(SvnError, NoErrorThrowsNothing)
{
    EXPECT_NO_THROW(platform::checkSvn(SVN_NO_ERROR));
}

TEST(SvnLibrary, InternalAssertionBecomesAnErrorInsteadOfAnAbort)
{
    platform::initialiseSvnLibrary();
    svn_error_t* error = failingAssertion();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(svn_error_find_cause(error, SVN_ERR_ASSERTION_FAIL) != nullptr);
    svn_error_clear(error);
}
