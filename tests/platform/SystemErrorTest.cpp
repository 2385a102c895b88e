/*
 * Checks that SystemError keeps the errno value and builds its message from the operation, the
 * quoted path and strerror's text.
 */
#include "platform/base/SystemError.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(SystemError, NamesWhatFailedThePathAndTheReason)
{
    const platform::SystemError error("open", "/nowhere/file", ENOENT);
    EXPECT_EQ(error.errorNumber(), ENOENT);
    EXPECT_STREQ(error.what(), "open '/nowhere/file': No such file or directory");
}
