/*
 * Tries the prescaler and segment values the two registers can hold and returns the pairs close
 * enough to a wanted bit rate, best first. FindBitTimings refuses an out-of-range rate or SJW
 * before it loops, keeps each accepted pair with its rate error and broken rules, then sorts. The
 * sort relies on LeavesOscillatorsHalf and, when the request names no sample point, on
 * DefaultSamplePoint.
 */
#include "model/bit_timing_search.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

namespace oskaren {
namespace {

constexpr int MAX_BRP = 63;    // BTR0 bits 0-5
constexpr int MAX_TSEG1 = 15;  // BTR1 bits 0-3
constexpr int MAX_TSEG2 = 7;   // BTR1 bits 4-6

}  // namespace

bool LeavesOscillatorsHalf(const BtrCandidate& candidate) {
    // A rate error of 0.004, fast or slow, needs a tolerance of at least 0.008.
    return std::abs(candidate.rateError) <= candidate.timing.OscillatorTolerance() / 2;
}

double DefaultSamplePoint(double bitRate) {
    const struct {
        double rate, samplePoint;
    } anchors[] = {{500'000, 0.875}, {800'000, 0.80}, {1'000'000, 0.75}};
    if (bitRate <= anchors[0].rate) {
        return anchors[0].samplePoint;
    }
    for (std::size_t i = 1; i < std::size(anchors); ++i) {
        if (bitRate <= anchors[i].rate) {
            const auto& [r0, s0] = anchors[i - 1];
            const auto& [r1, s1] = anchors[i];
            // Here r0 < bitRate <= r1. For 900 kbit/s: 0.80 + (0.75 - 0.80) * 100'000 / 200'000 =
            // 0.775.
            return s0 + (s1 - s0) * (bitRate - r0) / (r1 - r0);
        }
    }
    return anchors[std::size(anchors) - 1].samplePoint;
}

BtrRateProblem RateProblem(double bitRate) {
    if (bitRate > BTR_MAX_BIT_RATE) {
        return BtrRateProblem::AboveMaximum;
    }
    // The slowest pair reaches 5 kbit/s exactly; slower rates lie outside even the error bound.
    if (bitRate < BTR_MIN_BIT_RATE) {
        return BtrRateProblem::BelowMinimum;
    }
    return BtrRateProblem::None;
}

std::vector<BtrCandidate> FindBitTimings(const BtrRequest& request) {
    std::vector<BtrCandidate> candidates;
    // The negated comparison also refuses NaN, which RateProblem would report as None because both
    // its comparisons come out false.
    if (!(request.bitRate > 0) || RateProblem(request.bitRate) != BtrRateProblem::None ||
        request.sjw < 1 || request.sjw > 4) {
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
                    candidates.push_back(
                        {EncodeBitTiming(timing), timing, error, BrokenRules(timing)});
                }
            }
        }
    }
    const double wanted = request.samplePoint.value_or(DefaultSamplePoint(request.bitRate));
    const auto rank = [wanted](const BtrCandidate& c) {
        // Tuples compare left to right and false sorts before true, so a broken rule outweighs
        // everything after it, and the oscillator test outranks the sample point. The quanta are
        // negated to put more first; the register bytes settle ties that std::sort would leave in
        // no fixed order.
        return std::make_tuple(!c.broken.empty(), !LeavesOscillatorsHalf(c),
                               std::abs(c.timing.SamplePoint() - wanted), std::abs(c.rateError),
                               -c.timing.QuantaPerBit(), c.bytes.btr0, c.bytes.btr1);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&rank](const BtrCandidate& a, const BtrCandidate& b) { return rank(a) < rank(b); });
    return candidates;
}

}  // namespace oskaren
