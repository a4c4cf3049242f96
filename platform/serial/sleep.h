#pragma once

#include <cstdint>
#include <functional>

namespace oskaren::platform {

// Suspends the calling thread; the exchanges' fixed waits go through here.
void Sleep(std::uint32_t milliseconds);

// The milliseconds Sleep has been asked for on the calling thread so far, replaced sleeps
// included: a caller tells the fixed waits of its work from the rest by the difference.
std::uint64_t SleptOnThisThread();

// Lets the calling thread's sleeps, and those of threads it starts later, end as near their
// time as the kernel can; by default a wait may end some 0.1 ms late. Called at a program's
// start; a kernel that refuses leaves the default.
void UseFineTimerSlack();

using SleepFunction = std::function<void(std::uint32_t milliseconds)>;

// Replaces what Sleep does (tests record the waits); an empty function restores the real sleep.
// Returns the function that was in place.
SleepFunction SetSleepFunction(SleepFunction sleep);

}  // namespace oskaren::platform
