/*
 * Tests the search for register pairs that give a wanted bit rate from a 16 MHz clock. Small
 * helpers build a request and turn a pair into text, so that results can be compared with preset
 * texts and literals. The tests check that each preset is found, that candidates are ordered by
 * rate error and then by distance from the wanted sample point, that impossible requests give an
 * empty list, and where the default sample point changes.
 */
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

TEST(FindBitTimings, BestFirst) {
    // In the first row 05 1C divides by 2 * 6 * 16 = 192 clocks, which is 83,333 bit/s, and
    // samples after 14 of 16 quanta. At 1 Mbit/s both 00 14 and 00 05 take 16 clocks; they sample
    // at 6/8 and 7/8, so the wanted point decides.
    const struct {
        const char* name;
        BtrRequest request;
        const char* best;
    } cases[] = {
        // 16 and 8 quanta both sample at 87.5 %; the finer one wins.
        {"83.333k", Request(83'333), "05 1C"},
        {"500k", Request(500'000), "00 1C"},
        {"1M samples at 75 %", Request(1e6), "00 14"},
        {"1M asked for 87.5 %", Request(1e6, 0.875), "00 05"},
        {"125k with SJW 2", Request(125'000, std::nullopt, 2), "43 1C"},
        {"95.2k", Request(95'200), "05 1A"},
        {"33.3k, sampled thrice", Request(33'300, std::nullopt, 1, true), "0E 9C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BtrCandidate> found = FindBitTimings(c.request);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(Pair(found.front().bytes), c.best);
        const double wanted = c.request.samplePoint.value_or(DefaultSamplePoint(c.request.bitRate));
        for (std::size_t i = 0; i < found.size(); ++i) {
            const BtrCandidate& now = found[i];
            EXPECT_LE(std::abs(now.rateError), BTR_MAX_RATE_ERROR);
            EXPECT_EQ(now.timing.sjw, c.request.sjw);
            // The jump width may not exceed phase segment 2, which is tseg2 + 1 quanta long, so
            // SJW 2 excludes tseg2 = 0.
            EXPECT_LE(now.timing.sjw, now.timing.tseg2 + 1);
            EXPECT_EQ(now.timing.tripleSampling, c.request.tripleSampling);
            EXPECT_EQ(Pair(EncodeBitTiming(now.timing)), Pair(now.bytes));
            if (i == 0) {
                continue;
            }
            const BtrCandidate& before = found[i - 1];
            // Errors tie only when the doubles are equal; then the sample point decides. Equal
            // distances are allowed here, as the preference for more quanta is pinned only by the
            // expected best pair.
            if (std::abs(before.rateError) != std::abs(now.rateError)) {
                EXPECT_LT(std::abs(before.rateError), std::abs(now.rateError));
            } else {
                EXPECT_LE(std::abs(before.timing.SamplePoint() - wanted),
                          std::abs(now.timing.SamplePoint() - wanted));
            }
        }
    }
}

// The limits follow from the register fields: the slowest setting is 16 MHz / (2 * 64 * 25) =
// 5,000 bit/s, the fastest 16 MHz / (2 * 1 * 3) = 2.667 Mbit/s. SJW has two bits, which stand for
// 1 to 4.
TEST(FindBitTimings, NothingForWhatTheControllerCannotDo) {
    const struct {
        const char* name;
        BtrRequest request;
    } cases[] = {
        {"below 5k", Request(4'000)},
        {"above 2.667M", Request(3e6)},
        {"no rate", Request(0)},
        {"SJW 0", Request(500'000, std::nullopt, 0)},
        {"SJW 5", Request(500'000, std::nullopt, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FindBitTimings(c.request).empty()) << c.name;
    }
}

TEST(DefaultSamplePoint, SeventyFivePercentAbove800k) {
    // 800,000 itself still belongs to the lower range. Both fractions are exact in binary, so
    // plain equality works.
    EXPECT_EQ(DefaultSamplePoint(800'000), 0.875);
    EXPECT_EQ(DefaultSamplePoint(800'001), 0.75);
    EXPECT_EQ(DefaultSamplePoint(5'000), 0.875);
}

}  // namespace
}  // namespace oskaren
