#include "model/bit_timing_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/btr_presets.h"
#include "res/texts.h"

namespace oskaren {
namespace {

// Upper case with two digits each, like the preset texts, because HasPair compares strings. Five
// characters and the terminator fit into the 8 bytes.
std::string Pair(const BtrBytes& bytes) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", bytes.btr0, bytes.btr1);
    return text;
}

BtrRequest Request(double rate, std::optional<double> samplePoint = std::nullopt, int sjw = 1,
                   bool tripleSampling = false) {
    BtrRequest request;
    request.bitRate = rate;
    request.samplePoint = samplePoint;
    request.sjw = sjw;
    request.tripleSampling = tripleSampling;
    return request;
}

bool HasPair(const std::vector<BtrCandidate>& candidates, const std::string& pair) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&pair](const BtrCandidate& c) { return Pair(c.bytes) == pair; });
}

// All 17 items of the baud list: each preset is among the pairs found for its item's rate, with
// the SJW and sampling the preset asks for. The blank item and "custom" name no rate.
TEST(FindBitTimings, FindsEveryPresetForItsItemsRate) {
    const struct {
        int index;
        const char* item;
        double rate;  // what the item says; 0 for none
    } cases[] = {
        {0, "      ", 0},         {1, "5Kbps", 5'000},      {2, "10Kbps", 10'000},
        {3, "20Kbps", 20'000},    {4, "40Kbps", 40'000},    {5, "50Kbps", 50'000},
        {6, "80Kbps", 80'000},    {7, "100Kbps", 100'000},  {8, "125Kbps", 125'000},
        {9, "200Kbps", 200'000},  {10, "250Kbps", 250'000}, {11, "400Kbps", 400'000},
        {12, "500Kbps", 500'000}, {13, "666Kbps", 666'000}, {14, "800Kbps", 800'000},
        {15, "1000Kbps", 1e6},    {16, "自定义", 0},
    };
    ASSERT_EQ(std::size(cases), res::kBaudListItems.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(res::kBaudListItems[static_cast<std::size_t>(c.index)], c.item);
        const std::optional<BitTiming> preset = BaudItemTiming(c.index);
        ASSERT_EQ(preset.has_value(), c.rate > 0);
        if (!preset) {
            continue;
        }
        const BtrPreset texts = LookupBtrPreset(c.index);
        // The preset's own SJW and sampling go into the request because candidates carry exactly
        // the requested ones. For 666Kbps the preset gives 666,667 bit/s, about 0.1 % above the
        // 666,000 asked for, so the permitted rate error must cover that.
        const std::vector<BtrCandidate> found =
            FindBitTimings(Request(c.rate, std::nullopt, preset->sjw, preset->tripleSampling));
        EXPECT_TRUE(HasPair(found, std::string(texts.btr0) + " " + std::string(texts.btr1)));
    }
}

// The ranking over a whole list: pairs that keep the rules first, then those whose rate error
// leaves the oscillators half their tolerance, then the sample point nearer the wanted one, then
// the smaller rate error.
void ExpectRanked(const BtrRequest& request, const std::vector<BtrCandidate>& found) {
    const double wanted = request.samplePoint.value_or(DefaultSamplePoint(request.bitRate));
    const auto tier = [](const BtrCandidate& c) {
        return (c.broken.empty() ? 0 : 2) + (LeavesOscillatorsHalf(c) ? 0 : 1);
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        const BtrCandidate& now = found[i];
        EXPECT_LE(std::abs(now.rateError), BTR_MAX_RATE_ERROR);
        EXPECT_EQ(now.timing.sjw, request.sjw);
        EXPECT_LE(now.timing.sjw, now.timing.tseg2 + 1);
        EXPECT_EQ(now.timing.tripleSampling, request.tripleSampling);
        EXPECT_EQ(Pair(EncodeBitTiming(now.timing)), Pair(now.bytes));
        EXPECT_EQ(now.broken, BrokenRules(now.timing));
        if (i == 0) {
            continue;
        }
        const BtrCandidate& before = found[i - 1];
        const double distanceBefore = std::abs(before.timing.SamplePoint() - wanted);
        const double distanceNow = std::abs(now.timing.SamplePoint() - wanted);
        if (tier(before) != tier(now)) {
            EXPECT_LT(tier(before), tier(now)) << i;
        } else if (distanceBefore != distanceNow) {
            EXPECT_LT(distanceBefore, distanceNow) << i;
        } else {
            EXPECT_LE(std::abs(before.rateError), std::abs(now.rateError)) << i;
        }
    }
}

// What an engineer would pick: the CiA sample point on a conforming pair of the exact rate.
TEST(FindBitTimings, BestFirst) {
    const struct {
        const char* name;
        BtrRequest request;
        const char* best;
    } cases[] = {
        {"10k", Request(10'000), "31 1C"},
        {"20k", Request(20'000), "18 1C"},
        // 18 05 samples at 87.5 % with a TSEG2 of one quantum; 20 quanta reach 85 %.
        {"40k", Request(40'000), "09 2F"},
        {"50k", Request(50'000), "09 1C"},
        // 16 and 8 quanta both sample at 87.5 %; the finer one wins.
        {"83.333k", Request(83'333), "05 1C"},
        {"100k", Request(100'000), "04 1C"},
        {"125k", Request(125'000), "03 1C"},
        {"250k", Request(250'000), "01 1C"},
        {"500k", Request(500'000), "00 1C"},
        // 12 quanta: 83.3 % rather than 00 09's 91.7 % with a TSEG2 of one quantum.
        {"666.666k", Request(666'666), "00 18"},
        {"800k at 80 %, not 00 07 at 90 %", Request(800'000), "00 16"},
        {"1M samples at 75 %", Request(1e6), "00 14"},
        // 87.5 % at 1M needs a TSEG2 of one quantum: the rules come first.
        {"1M asked for 87.5 %", Request(1e6, 0.875), "00 14"},
        {"500k asked for 75 %", Request(500'000, 0.75), "00 3A"},
        {"125k with SJW 2", Request(125'000, std::nullopt, 2), "43 1C"},
        {"95.2k", Request(95'200), "05 1A"},
        {"33.3k, sampled thrice", Request(33'300, std::nullopt, 1, true), "0E 9C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BtrCandidate> found = FindBitTimings(c.request);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(Pair(found.front().bytes), c.best);
        EXPECT_TRUE(found.front().broken.empty());
        ExpectRanked(c.request, found);
    }
}

// Every whole kbit/s rate from 5k to 1,000k: where some pair keeps the rules, the first one
// does; where some conforming pair also leaves the oscillators half their tolerance, the first
// one does too, and no such pair samples nearer the CiA point.
TEST(FindBitTimings, FirstPairKeepsTheRulesWhereAnyPairCan) {
    int rates = 0;
    for (int kbit = 5; kbit <= 1000; ++kbit) {
        SCOPED_TRACE(std::to_string(kbit) + "k");
        const BtrRequest request = Request(kbit * 1000.0);
        const std::vector<BtrCandidate> found = FindBitTimings(request);
        if (found.empty()) {
            continue;
        }
        ++rates;
        const BtrCandidate& first = found.front();
        const bool anyConforming =
            std::any_of(found.begin(), found.end(), [](const auto& c) { return c.broken.empty(); });
        EXPECT_EQ(first.broken.empty(), anyConforming);
        if (anyConforming) {
            EXPECT_GE(first.timing.Phase2Quanta(), 2);
            EXPECT_GE(first.timing.QuantaPerBit(), 8);
        }
        const double wanted = DefaultSamplePoint(request.bitRate);
        for (const BtrCandidate& c : found) {
            if (c.broken.empty() && LeavesOscillatorsHalf(c)) {
                EXPECT_TRUE(LeavesOscillatorsHalf(first)) << Pair(c.bytes);
                EXPECT_LE(std::abs(first.timing.SamplePoint() - wanted),
                          std::abs(c.timing.SamplePoint() - wanted))
                    << Pair(c.bytes);
            }
        }
        ExpectRanked(request, found);
    }
    EXPECT_EQ(rates, 395) << "whole kbit/s rates that some pair gives within 1 %";
}

TEST(RateProblem, ClassicalCanFrom5kTo1M) {
    const struct {
        double rate;
        BtrRateProblem problem;
    } cases[] = {
        {4'999, BtrRateProblem::BelowMinimum}, {5'000, BtrRateProblem::None},
        {1e6, BtrRateProblem::None},           {1'000'001, BtrRateProblem::AboveMaximum},
        {2e6, BtrRateProblem::AboveMaximum},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateProblem(c.rate), c.problem) << c.rate;
        EXPECT_EQ(FindBitTimings(Request(c.rate)).empty(), c.problem != BtrRateProblem::None)
            << c.rate;
    }
}

TEST(FindBitTimings, NothingForWhatTheControllerCannotDo) {
    const struct {
        const char* name;
        BtrRequest request;
    } cases[] = {
        {"below 5k", Request(4'000)},
        {"above 1M, which a 4-quantum pair would give", Request(2e6)},
        {"above 2.667M", Request(3e6)},
        {"no rate", Request(0)},
        {"SJW 0", Request(500'000, std::nullopt, 0)},
        {"SJW 5", Request(500'000, std::nullopt, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FindBitTimings(c.request).empty()) << c.name;
    }
}

TEST(DefaultSamplePoint, CiaPointsAndALineBetween) {
    const struct {
        double rate, samplePoint;
    } cases[] = {
        {5'000, 0.875},   {500'000, 0.875}, {600'000, 0.85},   {800'000, 0.80},
        {900'000, 0.775}, {1e6, 0.75},      {1'000'001, 0.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DefaultSamplePoint(c.rate), c.samplePoint) << c.rate;
    }
}

}  // namespace
}  // namespace oskaren
