/*
 * Finds register pairs for a bit rate by trying each prescaler and segment length, at most 64 * 16
 * * 8 = 8,192 combinations, and sorts those close enough to the rate. An empty result means an
 * unusable request or no pair within the limit.
 */
#include "model/bit_timing_search.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace oskaren {
namespace {

constexpr int MAX_BRP = 63;    // BTR0 bits 0-5
constexpr int MAX_TSEG1 = 15;  // BTR1 bits 0-3
constexpr int MAX_TSEG2 = 7;   // BTR1 bits 4-6

}  // namespace

double DefaultSamplePoint(double bitRate) {
    return bitRate <= 800'000 ? 0.875 : 0.75;
}

std::vector<BtrCandidate> FindBitTimings(const BtrRequest& request) {
    std::vector<BtrCandidate> candidates;
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (!(request.bitRate > 0) || request.sjw < 1 || request.sjw > 4) {
        return candidates;
    }
    for (int brp = 0; brp <= MAX_BRP; ++brp) {
        for (int tseg1 = 0; tseg1 <= MAX_TSEG1; ++tseg1) {
            // TSEG2 lasts tseg2 + 1 quanta and SJW may not exceed it.
            for (int tseg2 = request.sjw - 1; tseg2 <= MAX_TSEG2; ++tseg2) {
                BitTiming timing;
                timing.brp = brp;
                timing.sjw = request.sjw;
                timing.tseg1 = tseg1;
                timing.tseg2 = tseg2;
                timing.tripleSampling = request.tripleSampling;
                const double error = (timing.BitRate() - request.bitRate) / request.bitRate;
                if (std::abs(error) <= BTR_MAX_RATE_ERROR) {
                    candidates.push_back({EncodeBitTiming(timing), timing, error});
                }
            }
        }
    }
    const double wanted = request.samplePoint.value_or(DefaultSamplePoint(request.bitRate));
    const auto rank = [wanted](const BtrCandidate& c) {
        // Tuples compare left to right, smaller first, hence the minus sign that puts more quanta
        // ahead. Pairs with equal clocks per bit have identical errors, so the sample point
        // decides between them.
        return std::make_tuple(std::abs(c.rateError), std::abs(c.timing.SamplePoint() - wanted),
                               -c.timing.QuantaPerBit(), c.bytes.btr0, c.bytes.btr1);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&rank](const BtrCandidate& a, const BtrCandidate& b) { return rank(a) < rank(b); });
    return candidates;
}

}  // namespace oskaren
