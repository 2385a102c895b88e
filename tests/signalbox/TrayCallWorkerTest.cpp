// The worker that carries Signalbox's calls to other servers: calls run one after another off
// the caller's thread, and their results come back on the receiver's thread while it lives.
#include "WaitServingQt.h"

#include "signalbox/TrayCallWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using namespace std::chrono_literals;
using chxtest::waitServing;

namespace {

TEST(TrayCallWorker, CallsRunInOrderOffTheCallerAndAnswerOnTheReceiversThread)
{
    // The receiver lives on this thread, so every callback must report this thread.
    QObject receiver;
    std::vector<int> order;
    std::vector<bool> onReceiverThread;
    {
        TrayCallWorker worker;
        for (int i = 0; i < 5; ++i) {
            // Five jobs, each checking it runs off the main thread; the inner scope destroys the
            // worker before order and threads are checked.
            worker.post<int>(
                [i](TrayCallWorker::Context&) {
                    EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
                    return i;
                },
                &receiver,
                [&](int value) {
                    order.push_back(value);
                    onReceiverThread.push_back(QThread::currentThread() == receiver.thread());
                });
        }
        // Results are delivered on the receiver's thread, so this thread must keep serving events
        // until all five arrive.
        EXPECT_TRUE(waitServing([&] { return order.size() == 5; }));
        EXPECT_FALSE(worker.busy());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onReceiverThread, std::vector<bool>(5, true));
}

// The job blocks on the shared future until after the receiver is destroyed, so its result is
// produced with no receiver left: the job must still run once and the callback never.
TEST(TrayCallWorker, ResultForAReceiverThatIsGoneIsDropped)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    bool delivered = false;
    {
        auto receiver = std::make_unique<QObject>();
        TrayCallWorker worker;
        worker.post<int>(
            [&, released](TrayCallWorker::Context&) {
                released.wait();
                ++ran;
                return 1;
            },
            receiver.get(), [&](int) { delivered = true; });
        // Busy because the job is parked on released.wait().
        EXPECT_TRUE(worker.busy());
        receiver.reset();
        release.set_value();
        EXPECT_TRUE(chxtest::waitFor([&] { return !worker.busy(); }, 30s));
    }
    // Drains any queued delivery, so a callback that wrongly survived would have set delivered
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(delivered);
}

} // namespace
