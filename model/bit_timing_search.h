#pragma once

#include <optional>
#include <vector>

#include "model/bit_timing.h"

namespace oskaren {

// A pair further off the wanted rate than this is left out: nodes of one bus must agree on the
// bit rate within about 1.5 % all told, oscillators included.
inline constexpr double BTR_MAX_RATE_ERROR = 0.01;

// Classical CAN stops at 1 Mbit/s; the slowest rate of the 16 MHz controller is 16 MHz divided
// by 2 x 64 x 25 clocks per bit.
inline constexpr double BTR_MAX_BIT_RATE = 1e6;
inline constexpr double BTR_MIN_BIT_RATE = 5'000;

struct BtrRequest {
    double bitRate = 0;                 // bit/s, above 0
    std::optional<double> samplePoint;  // 0 to 1; nothing: DefaultSamplePoint(bitRate)
    int sjw = 1;                        // 1 to 4
    bool tripleSampling = false;
};

struct BtrCandidate {
    BtrBytes bytes;
    BitTiming timing;             // DecodeBitTiming of bytes
    double rateError;             // (rate given - rate wanted) / rate wanted
    std::vector<BtrRule> broken;  // BrokenRules(timing)
};

// Whether the pair's rate error takes at most half the oscillator tolerance it allows: the rest
// is left to the nodes' oscillators, which share the same budget.
bool LeavesOscillatorsHalf(const BtrCandidate& candidate);

// The sample point CiA recommends for the rate: 87.5 % up to 500 kbit/s, 80 % at 800 kbit/s and
// 75 % at 1 Mbit/s; between 500 and 800 kbit/s and between 800 kbit/s and 1 Mbit/s it goes
// linearly with the rate from one to the next (85 % at 600 kbit/s), and it stays at 75 % above.
double DefaultSamplePoint(double bitRate);

enum class BtrRateProblem { None, AboveMaximum, BelowMinimum };
// Whether the rate lies within what classical CAN and the 16 MHz controller can do, 5 kbit/s to
// 1 Mbit/s.
BtrRateProblem RateProblem(double bitRate);

// Every register pair of the 16 MHz controller that gives the request's rate within
// BTR_MAX_RATE_ERROR with its SJW and sampling: prescaler 1 to 64, TSEG1 1 to 16 and TSEG2 1 to 8
// quanta, SJW no longer than TSEG2 (the controller shortens phase 2 by at most its length).
// Nothing for a rate with a RateProblem. Best first: pairs that keep every BtrRule before those
// that break one, then the sample point nearer the wanted one, then the smaller rate error, then
// more quanta per bit (finer resynchronisation), then the smaller BTR0 and BTR1.
std::vector<BtrCandidate> FindBitTimings(const BtrRequest& request);

}  // namespace oskaren
