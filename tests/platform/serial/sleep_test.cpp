#include "platform/serial/sleep.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdint>
#include <thread>

namespace oskaren::platform {
namespace {

// The fixed waits end on time only with the finest slack, which threads started afterwards
// inherit.
TEST(TimerSlack, UseFineTimerSlackSetsOneNanosecond) {
    const int previous = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ASSERT_GT(previous, 1) << "the test needs a coarser slack to start from";
    UseFineTimerSlack();
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous), 0, 0, 0);
}

// Each thread counts its own waits, replaced sleeps included, so that a port's thread can tell
// what it slept from what its neighbours did.
TEST(SleptOnThisThread, CountsTheCallingThreadsWaitsOnly) {
    const SleepFunction previous = SetSleepFunction([](std::uint32_t) {});
    const std::uint64_t before = SleptOnThisThread();
    Sleep(50);
    Sleep(300);
    std::uint64_t other = 0;
    std::thread([&other] {
        Sleep(200);
        other = SleptOnThisThread();
    }).join();
    EXPECT_EQ(SleptOnThisThread() - before, 350u);
    EXPECT_EQ(other, 200u);
    SetSleepFunction(previous);
}

}  // namespace
}  // namespace oskaren::platform
