/*
 * Checks that run_on_thread runs its body on a thread other than the caller's, with the stack size
 * and name it was given, and that a stack too small to start a thread makes it fail at the Start
 * step without running the body.
 */
#include "platform/webview/thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

using namespace platform::webview;

TEST(RunOnThread, RunsTheBodyOnANamedThreadWithTheStackAskedFor)
{
    std::size_t stack = 0;
    char name[16] = {};
    bool other_thread = false;
    // Recorded before the call so the body can tell whether it runs on a different thread.
    const pthread_t caller = pthread_self();
    auto done = run_on_thread("app-context-builder", 8 * 1024 * 1024, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
    });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(stack, 8u * 1024 * 1024);
    EXPECT_STREQ(name, "app-context-bui");  // the kernel keeps 15 bytes
    EXPECT_TRUE(other_thread);
}

TEST(RunOnThread, AStackBelowTheMinimumFailsToStart)
{
    bool ran = false;
    auto done = run_on_thread("tiny", 1, [&] { ran = true; });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().step, ThreadError::Step::Start);
    EXPECT_FALSE(ran);
}
