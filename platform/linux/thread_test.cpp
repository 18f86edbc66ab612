#include "platform/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace zelvo::platform {
namespace {

TEST(RunWithStack, TheJobRunsOnAThreadWithTheStackAskedFor) {
    constexpr std::size_t kStack = 24u * 1024u * 1024u;  // more than the default, so it shows
    std::size_t seen = 0;
    pthread_t caller = pthread_self();
    bool other_thread = false;
    auto ran = run_with_stack(kStack, [&] {
        other_thread = !pthread_equal(caller, pthread_self());
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &seen);
            pthread_attr_destroy(&attributes);
        }
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(other_thread);
    EXPECT_GE(seen, kStack);
}

TEST(RunWithStack, AStackTooSmallIsRefusedWithTheSystemText) {
    bool ran_job = false;
    auto ran = run_with_stack(1, [&] { ran_job = true; });
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().find("(os error"), std::string::npos);
    EXPECT_FALSE(ran_job);
}

}  // namespace
}  // namespace zelvo::platform
