#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "webview/task_pool.h"

namespace zelvo::webview {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, SlowTaskDoesNotHoldUpTheNext) {
    TaskPool pool("test", 2);
    std::promise<void> second_ran;
    auto released = second_ran.get_future();
    std::promise<void> first_done;
    // The first task waits for the second: with one thread this would never end.
    pool.spawn([&] {
        released.wait();
        first_done.set_value();
    });
    pool.spawn([&] { second_ran.set_value(); });
    // A pool that does not grow would wait forever; fail instead.
    ASSERT_EQ(first_done.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_LE(pool.thread_count(), 2u);
}

TEST(TaskPool, ThrowingTaskLeavesThePoolWorking) {
    TaskPool pool("test", 1);
    std::promise<int> after;
    pool.spawn([] { throw std::runtime_error("boom"); });
    pool.spawn([&] { after.set_value(42); });
    EXPECT_EQ(after.get_future().get(), 42);
}

TEST(TaskPool, ShutdownRunsWhatIsQueuedAndRefusesMore) {
    int ran = 0;
    {
        TaskPool pool("test", 1);
        for (int i = 0; i < 50; ++i)
            pool.spawn([&] { ++ran; });
        pool.shutdown();
        EXPECT_FALSE(pool.spawn([&] { ++ran; }));
    }
    EXPECT_EQ(ran, 50);
}

TEST(TaskPool, ShutdownWithADeadlineLetsAStuckTaskGoAndItFinishesLater) {
    std::promise<void> release;
    auto released = release.get_future();
    std::promise<void> finished;
    auto done = finished.get_future();
    {
        auto pool = std::make_unique<TaskPool>("test", 2);
        pool->spawn([&] {
            released.wait();
            finished.set_value();
        });
        EXPECT_FALSE(pool->shutdown(std::chrono::steady_clock::now() + 50ms));
    }  // the pool object is gone while its thread still runs
    release.set_value();
    EXPECT_EQ(done.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace zelvo::webview
