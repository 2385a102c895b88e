/*
 * Checks AprPool's ownership of an APR pool by registering cleanups that count how often they run.
 * Destroying a root pool must also destroy its sub-pools, a move must leave exactly one owner, and
 * clear must run the cleanups while keeping the pool usable.
 */
#include "platform/svn/AprPool.h"

#include <apr_strings.h>
#include <gtest/gtest.h>
#include <utility>

namespace {

apr_status_t countCleanup(void* counter)
{
    // counter is the int that was registered with the pool, so each run of the pool's cleanups
    // adds one.
    ++*static_cast<int*>(counter);
    return APR_SUCCESS;
}

void registerCounter(apr_pool_t* pool, int& counter)
{
    apr_pool_cleanup_register(pool, &counter, countCleanup, apr_pool_cleanup_null);
}

} // namespace

TEST(AprPool, DestroyingARootPoolReleasesItAndItsSubPools)
{
    int rootReleased = 0;
    int childReleased = 0;
    {
        platform::AprPool root;
        // child is a sub-pool of root and is destroyed first because it was declared later; each
        // counter must end at exactly 1, so neither cleanup runs twice.
        platform::AprPool child(root.get());
        // AprPool is passed where apr_pool_t* is expected, so it converts implicitly.
        registerCounter(root, rootReleased);
        registerCounter(child, childReleased);
        EXPECT_STREQ(apr_pstrdup(child, "text"), "text");
    }
    EXPECT_EQ(rootReleased, 1);
    EXPECT_EQ(childReleased, 1);
}

TEST(AprPool, MovedPoolIsReleasedOnceByItsNewOwner)
{
    int released = 0;
    {
        platform::AprPool first;
        registerCounter(first, released);
        platform::AprPool second(std::move(first));
        EXPECT_EQ(first.get(), nullptr);
        platform::AprPool third;
        third = std::move(second);
        // released stays 0 across both moves because the pool holding the counter is still alive
        // in third.
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

TEST(AprPool, ClearRunsCleanupsButKeepsThePool)
{
    int released = 0;
    platform::AprPool pool;
    registerCounter(pool, released);
    pool.clear();
    EXPECT_EQ(released, 1);
    EXPECT_NE(pool.get(), nullptr);
    EXPECT_STREQ(apr_pstrdup(pool, "again"), "again");
}
