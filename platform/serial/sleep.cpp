#include "platform/serial/sleep.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace oskaren::platform {

namespace {

std::mutex g_sleepMutex;
SleepFunction g_sleep;  // empty: the real sleep

}  // namespace

void Sleep(std::uint32_t milliseconds) {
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

SleepFunction SetSleepFunction(SleepFunction sleep) {
    std::lock_guard lock(g_sleepMutex);
    return std::exchange(g_sleep, std::move(sleep));
}

}  // namespace oskaren::platform
