#include "platform/base/ThreadNotice.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <thread>

namespace {

bool readable(const platform::ThreadNotice& notice)
{
    pollfd watched{notice.descriptor(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

TEST(ThreadNotice, NoticesGivenBeforeATakeCountOnceAndLeaveNothingBehind)
{
    platform::ThreadNotice notice;
    EXPECT_FALSE(readable(notice));
    EXPECT_FALSE(notice.take());

    ASSERT_TRUE(notice.give());
    ASSERT_TRUE(notice.give());
    EXPECT_TRUE(readable(notice));
    EXPECT_TRUE(notice.take());
    EXPECT_FALSE(readable(notice));
    EXPECT_FALSE(notice.take());
}

// What the giver wrote before its notice is the taker's to read after taking it (the thread
// sanitizer run checks the ordering).
TEST(ThreadNotice, HandsOverWhatTheGiverWrote)
{
    platform::ThreadNotice notice;
    std::string result;
    std::thread giver([&] {
        result = "written on the giving thread";
        notice.give();
    });
    pollfd watched{notice.descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&watched, 1, 60000), 1);
    ASSERT_TRUE(notice.take());
    EXPECT_EQ(result, "written on the giving thread");
    giver.join();
}

} // namespace
