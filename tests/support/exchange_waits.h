#pragma once

// The waits an exchange goes through the sleep seam, as the link and the window tests expect
// them.

#include <cstdint>
#include <utility>
#include <vector>

#include "link/protocol.h"

namespace oskaren::test {

using Waits = std::vector<std::uint32_t>;

// An exchange's waits on an open link: its own up to the take, the look behind the take, those
// after the take, and after a failure the settle, which ends SETTLE_MS after the take.
inline Waits ExpectedWaits(bool succeeded, Waits beforeTake, Waits afterTake = {}) {
    Waits waits = std::move(beforeTake);
    waits.push_back(FURTHER_LOOK_MS);
    std::uint32_t sinceTake = FURTHER_LOOK_MS;
    for (std::uint32_t ms : afterTake) {
        waits.push_back(ms);
        sinceTake += ms;
    }
    if (!succeeded) {
        waits.push_back(SETTLE_MS - sinceTake);
    }
    return waits;
}

}  // namespace oskaren::test
