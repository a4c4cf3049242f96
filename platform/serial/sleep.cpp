#include "platform/serial/sleep.h"

#include <sys/prctl.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace oskaren::platform {

namespace {

std::mutex g_sleepMutex;
SleepFunction g_sleep;  // empty: the real sleep
thread_local std::uint64_t t_slept = 0;

}  // namespace

void Sleep(std::uint32_t milliseconds) {
    t_slept += milliseconds;
    SleepFunction sleep;
    {
        std::lock_guard lock(g_sleepMutex);
        sleep = g_sleep;
    }
    // Called outside the lock so that a replacement may itself call SetSleepFunction.
    if (sleep) {
        sleep(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::uint64_t SleptOnThisThread() {
    return t_slept;
}

void UseFineTimerSlack() {
    // 0 would restore the default; 1 ns is the finest there is.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

SleepFunction SetSleepFunction(SleepFunction sleep) {
    std::lock_guard lock(g_sleepMutex);
    return std::exchange(g_sleep, std::move(sleep));
}

}  // namespace oskaren::platform
