#pragma once

#include <optional>
#include <vector>

#include "model/bit_timing.h"

namespace oskaren {

// A pair further off the wanted rate than this is left out: nodes of one bus must agree on the
// bit rate within about 1.5 % all told, oscillators included.
inline constexpr double BTR_MAX_RATE_ERROR = 0.01;

struct BtrRequest {
    double bitRate = 0;                 // bit/s, above 0
    std::optional<double> samplePoint;  // 0 to 1; nothing: DefaultSamplePoint(bitRate)
    int sjw = 1;                        // 1 to 4
    bool tripleSampling = false;
};

struct BtrCandidate {
    BtrBytes bytes;
    BitTiming timing;  // DecodeBitTiming of bytes
    double rateError;  // (rate given - rate wanted) / rate wanted
};

// 87.5 % up to 800 kbit/s and 75 % above, where the propagation delay takes a larger share of
// the bit.
double DefaultSamplePoint(double bitRate);

// Every register pair of the 16 MHz controller that gives the request's rate within
// BTR_MAX_RATE_ERROR with its SJW and sampling: prescaler 1 to 64, TSEG1 1 to 16 and TSEG2 1 to 8
// quanta, SJW no longer than TSEG2 (the controller shortens phase 2 by at most its length).
// Best first: the smaller rate error, then the sample point nearer the wanted one, then more
// quanta per bit (finer resynchronisation), then the smaller BTR0 and BTR1.
std::vector<BtrCandidate> FindBitTimings(const BtrRequest& request);

}  // namespace oskaren
