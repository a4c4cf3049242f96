/*
 * Tests the conversion between the two timing registers and their fields, and the rate, sample
 * point and list item derived from them. A few decoded pairs are pinned field by field, then all
 * 65,536 pairs must survive decoding and encoding. The later tests work on decoded timings,
 * including those read from typed hex texts.
 */
#include "model/bit_timing.h"

#include <gtest/gtest.h>

#include <string>

namespace oskaren {
namespace {

// brp, tseg1 and tseg2 are the raw register fields, but sjw is its field plus one. 0x43 is 01
// 000011, so sjw is 2 and brp 3; 0x2A is 0 010 1010, so sampling is single, tseg2 is 2 and tseg1
// is 10.
TEST(DecodeBitTiming, FieldsOfBothRegisters) {
    const struct {
        std::uint8_t btr0, btr1;
        int brp, sjw, tseg1, tseg2;
        bool triple;
    } cases[] = {
        {0x00, 0x14, 0, 1, 4, 1, false}, {0xBF, 0xFF, 63, 3, 15, 7, true},
        {0x80, 0xB6, 0, 3, 6, 3, true},  {0x43, 0x2A, 3, 2, 10, 2, false},
        {0x00, 0x00, 0, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.btr0) << " " << int(c.btr1));
        const BitTiming t = DecodeBitTiming(c.btr0, c.btr1);
        EXPECT_EQ(t.brp, c.brp);
        EXPECT_EQ(t.sjw, c.sjw);
        EXPECT_EQ(t.tseg1, c.tseg1);
        EXPECT_EQ(t.tseg2, c.tseg2);
        EXPECT_EQ(t.tripleSampling, c.triple);
    }
}

TEST(EncodeBitTiming, IsTheInverseOfTheDecoding) {
    // The counters are int because a std::uint8_t would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int btr0 = 0; btr0 <= 0xFF; ++btr0) {
        for (int btr1 = 0; btr1 <= 0xFF; ++btr1) {
            const BtrBytes bytes{static_cast<std::uint8_t>(btr0), static_cast<std::uint8_t>(btr1)};
            ASSERT_EQ(EncodeBitTiming(DecodeBitTiming(bytes.btr0, bytes.btr1)), bytes)
                << btr0 << " " << btr1;
        }
    }
}

// Every preset gives the rate of its list item; "666Kbps" is 16 MHz / 24.
TEST(BaudItemTiming, EachPresetGivesTheRateOfItsItem) {
    // The sample point is (tseg1 + 2) / (tseg1 + tseg2 + 3), so fields of 15 and 7 give 17/25.
    const struct {
        int index;
        double rate;
        double samplePoint;
    } cases[] = {
        {1, 5'000, 17.0 / 25},     {2, 10'000, 14.0 / 16},   {3, 20'000, 14.0 / 16},
        {4, 40'000, 17.0 / 25},    {5, 50'000, 14.0 / 16},   {6, 80'000, 17.0 / 25},
        {7, 100'000, 14.0 / 16},   {8, 125'000, 14.0 / 16},  {9, 200'000, 12.0 / 20},
        {10, 250'000, 14.0 / 16},  {11, 400'000, 12.0 / 20}, {12, 500'000, 14.0 / 16},
        {13, 16e6 / 24, 8.0 / 12}, {14, 800'000, 8.0 / 10},  {15, 1'000'000, 6.0 / 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::optional<BitTiming> t = BaudItemTiming(c.index);
        ASSERT_TRUE(t.has_value());
        EXPECT_DOUBLE_EQ(t->BitRate(), c.rate);
        EXPECT_DOUBLE_EQ(t->SamplePoint(), c.samplePoint);
    }
    for (const int none : {-1, 0, 16, 17, 255}) {
        EXPECT_FALSE(BaudItemTiming(none).has_value()) << none;
    }
}

// A match needs the same rate but a different pair. 0x80 0x36 and the 666Kbps preset 0x80 0xB6
// both take 24 clocks per bit and differ only in the sampling bit, so the first yields item 13 and
// the preset itself nothing.
TEST(SameRateItem, NamesThePresetWithTheRateOfOtherValues) {
    const struct {
        std::uint8_t btr0, btr1;
        std::optional<int> item;
    } cases[] = {
        {0x00, 0x05, 15},            // 1000 kbit/s sampled at 87.5 %
        {0x05, 0x1C, std::nullopt},  // 83.333 kbit/s: no item
        {0x00, 0x14, std::nullopt},  // the preset of 1000Kbps itself
        {0x80, 0xB6, std::nullopt},  // the preset of 666Kbps
        {0x80, 0x36, 13},            // 666Kbps sampled once
        {0x43, 0x1C, 8},             // 125 kbit/s with SJW 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameRateItem(DecodeBitTiming(c.btr0, c.btr1)), c.item)
            << std::hex << int(c.btr0) << " " << int(c.btr1);
    }
}

// One or two hex digits of either case are accepted; an empty text, a third digit, a space or a
// full-width digit refuses the pair. 0xFA holds brp 58 below its two SJW bits, hence 2 * 59 * 16
// clocks.
TEST(DecodeBtrTexts, ReadsTheTextsAsAWriteWould) {
    const struct {
        std::string btr0, btr1;
        bool decodes;
        int clocksPerBit;
    } cases[] = {
        {"00", "14", true, 16}, {"0", "14", true, 16},  {"fa", "1c", true, 2 * 59 * 16},
        {"3", "1C", true, 128}, {"", "14", false, 0},   {"00", "1C5", false, 0},
        {"G1", "14", false, 0}, {"00", " 4", false, 0}, {"\uFF11", "14", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("«" + c.btr0 + "» «" + c.btr1 + "»");
        const std::optional<BitTiming> t = DecodeBtrTexts(c.btr0, c.btr1);
        ASSERT_EQ(t.has_value(), c.decodes);
        if (t) {
            EXPECT_EQ(t->ClocksPerBit(), c.clocksPerBit);
        }
    }
}

}  // namespace
}  // namespace oskaren
