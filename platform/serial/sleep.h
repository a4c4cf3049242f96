#pragma once

#include <cstdint>
#include <functional>

namespace oskaren::platform {

// Suspends the calling thread; the exchanges' fixed waits go through here.
void Sleep(std::uint32_t milliseconds);

using SleepFunction = std::function<void(std::uint32_t milliseconds)>;

// Replaces what Sleep does (tests record the waits); an empty function restores the real sleep.
// Returns the function that was in place.
SleepFunction SetSleepFunction(SleepFunction sleep);

}  // namespace oskaren::platform
