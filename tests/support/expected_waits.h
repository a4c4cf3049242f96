#pragma once

// The waits an exchange goes through, as the sleep seam records them. The gateway's needs are
// written out as numbers, never taken from link/protocol.h, so that a wrong constant there
// fails the tests instead of moving their expectations with it: the probe waits 50 ms, the
// self-test 500, the read 100 and then 300 behind its reply, the write 200.

#include <cstdint>
#include <utility>
#include <vector>

namespace oskaren::test {

using Waits = std::vector<std::uint32_t>;

// The look behind the take: three byte times at 9600 baud, 3.125 ms, rounded up.
inline constexpr std::uint32_t LOOK_BEHIND_TAKE_MS = 4;
// After a failure the link purges this long after the take.
inline constexpr std::uint32_t SETTLE_AFTER_TAKE_MS = 1100;

// An exchange's waits: its own up to the take, the look behind the take, those after the take,
// and after a failure the settle, which ends SETTLE_AFTER_TAKE_MS after the take.
inline Waits ExpectedWaits(bool succeeded, Waits beforeTake, Waits afterTake = {}) {
    Waits waits = std::move(beforeTake);
    waits.push_back(LOOK_BEHIND_TAKE_MS);
    std::uint32_t sinceTake = LOOK_BEHIND_TAKE_MS;
    for (std::uint32_t ms : afterTake) {
        waits.push_back(ms);
        sinceTake += ms;
    }
    if (!succeeded) {
        waits.push_back(SETTLE_AFTER_TAKE_MS - sinceTake);
    }
    return waits;
}

// The same on a closed link, where nothing can arrive: the exchange's own waits alone.
inline Waits ClosedLinkWaits(Waits beforeTake, const Waits& afterTake = {}) {
    beforeTake.insert(beforeTake.end(), afterTake.begin(), afterTake.end());
    return beforeTake;
}

}  // namespace oskaren::test
