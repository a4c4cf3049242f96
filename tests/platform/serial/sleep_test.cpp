#include "platform/serial/sleep.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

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

}  // namespace
}  // namespace oskaren::platform
