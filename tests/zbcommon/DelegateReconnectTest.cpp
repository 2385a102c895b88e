/*
 * Checks that each kind of delegate notices when the server it last talked to has gone, and that
 * it reaches a fresh server instance on its next call. Each case pairs a fake server address with
 * a factory that builds one delegate and returns a closure calling it, so both calls go through
 * the same delegate object. The first fake server lives only in an inner scope, and its
 * destruction between the two calls is what leaves the delegate holding a dead object.
 */
#include "DelegateFixture.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/TrayIconDelegate.h"
#include "zbcommon/WatchpostDelegate.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DelegateReconnectTest : public chxtest::DelegateTest {};

// Makes a delegate and answers a call that can be repeated on it.
template <typename Delegate>
std::function<std::function<void()>()> repeatable(std::function<void(Delegate&)> call)
{
    // The outer lambda runs once per case and makes one delegate. The returned closure shares
    // ownership of it, so it outlives this scope and keeps its connection state between the two
    // calls.
    return [call] {
        auto delegate = std::make_shared<Delegate>();
        return std::function<void()>([delegate, call] { call(*delegate); });
    };
}

// A server that died between two calls is found dead and replaced by a new instance.
TEST_F(DelegateReconnectTest, DeadServerIsReplacedOnTheNextCall)
{
    struct Case {
        chxtest::FakeServerAddress address;
        std::wstring name; // as the delegate logs it
        std::string method;
        // Builds a fresh caller when invoked, so the delegate is created inside the loop rather
        // than when the case table is built.
        std::function<std::function<void()>()> makeCaller;
    };
    const std::vector<Case> cases{
        {chxtest::coreServerAddress(), L"TrackingJobManagerDelegate", "pauseAllTrackingJobs",
         repeatable<TrackingJobManagerDelegate>([](auto& d) { d.pauseAllTrackingJobs(); })},
        {chxtest::coreServerAddress(), L"SystemAdminDelegate", "getTaggedOnlyDefault",
         repeatable<SystemAdminDelegate>([](auto& d) { d.getTaggedOnlyDefault(); })},
        {chxtest::coreServerAddress(), L"TrackedObjectManagerDelegate", "getTrackedObject",
         repeatable<TrackedObjectManagerDelegate>([](auto& d) { d.getTrackedObject(FileLocation(L"/a")); })},
        {chxtest::coreServerAddress(), L"RepositoryBrowserDelegate", "getTrackedObject",
         repeatable<RepositoryBrowserDelegate>([](auto& d) { d.getTrackedObject(FileLocation(L"/a")); })},
        {chxtest::coreServerAddress(), L"FSEventHandlerDelegate", "notifyChanged",
         repeatable<FSEventHandlerDelegate>([](auto& d) { d.notifyChanged(L"/a"); })},
        {chxtest::trayAddress(), L"", "showIcon", repeatable<TrayIconDelegate>([](auto& d) { d.showIcon(); })},
        {chxtest::mainWindowAddress(), L"", "showConfiguration",
         repeatable<GUIDelegate>([](auto& d) { d.showConfiguration(); })},
        {chxtest::eventAdapterAddress(), L"", "stopAdapter", repeatable<WatchpostDelegate>([](auto& d) { d.stopAdapter(); })},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address.busName + " " + testCase.method);
        // One caller serves both servers. Only a reused delegate tests the reconnect, because a
        // new delegate would connect afresh anyway.
        auto call = testCase.makeCaller();
        {
            // The braces end the first server before the second call, so the delegate's cached
            // object points at a server that no longer exists.
            chxtest::FakeServer first(testCase.address);
            call();
            EXPECT_EQ(first.callsOf(testCase.method).size(), 1u);
        }
        chxtest::FakeServer second(testCase.address);
        call();
        EXPECT_EQ(second.callsOf(testCase.method).size(), 1u);
        // Exactly one instance on the second server shows the delegate replaced its object once,
        // not once per call.
        EXPECT_EQ(second.instancesCreated(), 1u);
        // For cases with an empty name, the expected text reads "COM object  is not alive
        // anymore." with two spaces, because the name between them is empty.
        EXPECT_TRUE(log.contains(L"INFO AbstractComDelegate::isAlive() COM object " + testCase.name +
                                 L" is not alive anymore."));
    }
}

} // namespace
