/*
 * Checks the arithmetic that turns the two CAN bus timing bytes, BTR0 and BTR1, into a bit timing
 * and back. The tests decode pairs of bytes or look up a list item, then compare what follows:
 * fields, rate, sample point, oscillator tolerance, broken rules or the matching item. The
 * expected numbers rest on a 16 MHz clock, two periods of which make the shortest quantum, 125 ns.
 * The tests share no state.
 */
#include "model/bit_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oskaren {
namespace {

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
        // sjw comes back in quanta, one more than its two bits, while brp, tseg1 and tseg2 stay as
        // the register holds them. 0x43 has 1 in the upper two bits and 3 below, so SJW is 2 and
        // BRP 3.
        const BitTiming t = DecodeBitTiming(c.btr0, c.btr1);
        EXPECT_EQ(t.brp, c.brp);
        EXPECT_EQ(t.sjw, c.sjw);
        EXPECT_EQ(t.tseg1, c.tseg1);
        EXPECT_EQ(t.tseg2, c.tseg2);
        EXPECT_EQ(t.tripleSampling, c.triple);
    }
}

// Goes through all 65,536 register pairs, so a bit that the decoding drops or the encoding puts
// elsewhere shows up.
TEST(EncodeBitTiming, IsTheInverseOfTheDecoding) {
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
        // Item 1 has 128 clocks per quantum and 25 quanta per bit: 16,000,000 / 3,200 = 5,000,
        // sampled after 1 + 16 quanta.
        EXPECT_DOUBLE_EQ(t->BitRate(), c.rate);
        EXPECT_DOUBLE_EQ(t->SamplePoint(), c.samplePoint);
    }
    for (const int none : {-1, 0, 16, 17, 255}) {
        EXPECT_FALSE(BaudItemTiming(none).has_value()) << none;
    }
}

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
        // A timing equal to the item's own preset gives no item; any other with its rate does.
        // 0x43 0x1C takes 8 clocks times 16 quanta = 128, and 16 MHz / 128 is 125 kbit/s, item 8.
        // 0x80 0x36 differs from the 666Kbps preset in the triple sampling bit alone, which is
        // enough to get 13.
        EXPECT_EQ(SameRateItem(DecodeBitTiming(c.btr0, c.btr1)), c.item)
            << std::hex << int(c.btr0) << " " << int(c.btr1);
    }
}

// Worked by hand from ISO 11898-1's two conditions: df <= SJW / (20 NBT) and df <=
// min(PHASE1, PHASE2) / (2 (13 NBT - PHASE2)), with PHASE1 = min(PHASE2, TSEG1 - 1).
TEST(OscillatorTolerance, HandWorkedCases) {
    const struct {
        std::uint8_t btr0, btr1;
        double quantumNs;
        int propPhase1, phase2;
        double tolerance;
    } cases[] = {
        // 500 kbit/s, NBT 16, SJW 1: 1 / 320 = 0.3125 % against 2 / 412.
        {0x00, 0x1C, 125, 13, 2, 1.0 / 320},
        // 1 Mbit/s, NBT 8, SJW 1: 1 / 160 against 2 / 204.
        {0x00, 0x14, 125, 5, 2, 1.0 / 160},
        // SJW 2: now the phases bound it, 2 / (2 (104 - 2)).
        {0x40, 0x14, 125, 5, 2, 2.0 / 204},
        // 666Kbps preset, NBT 12, SJW 3: 3 / 240 against 4 / (2 (156 - 4)).
        {0x80, 0xB6, 125, 7, 4, 3.0 / 240},
        // TSEG1 of 3 quanta keeps one for propagation: PHASE1 2, PHASE2 4, 2 / (2 (104 - 4)).
        {0xC0, 0x32, 125, 3, 4, 2.0 / 200},
        // 5Kbps preset: 128 clocks of 62.5 ns per quantum, NBT 25, SJW 3: 3 / 500 = 0.6 %
        // against 8 / (2 (325 - 8)).
        {0xBF, 0xFF, 8000, 16, 8, 3.0 / 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.btr0) << " " << int(c.btr1));
        const BitTiming t = DecodeBitTiming(c.btr0, c.btr1);
        EXPECT_DOUBLE_EQ(t.QuantumNs(), c.quantumNs);
        // The register counts from zero, so each segment is one quantum longer than its field:
        // 0x1C holds 12 and 1, which gives 13 and 2, and 16 per bit with the sync quantum.
        EXPECT_EQ(t.PropPhase1Quanta(), c.propPhase1);
        EXPECT_EQ(t.Phase2Quanta(), c.phase2);
        EXPECT_DOUBLE_EQ(t.OscillatorTolerance(), c.tolerance);
    }
}

TEST(BrokenRules, NamesEachRuleATimingBreaks) {
    const struct {
        std::uint8_t btr0, btr1;
        std::vector<std::string> broken;
    } cases[] = {
        {0x00, 0x1C, {}},
        {0x80, 0xB6, {}},
        {0xBF, 0xFF, {}},
        {0x00, 0x07, {"TSEG2 below 2 quanta"}},  // 10 quanta, sampled at 90 %
        {0x01, 0x01, {"TSEG2 below 2 quanta", "fewer than 8 quanta per bit"}},
        {0xC0, 0x14, {"SJW longer than TSEG2"}},
        {0xC0, 0x31, {"fewer than 8 quanta per bit", "SJW longer than TSEG1"}},
        {0x40, 0x70, {"SJW longer than TSEG1"}},  // TSEG1 of one quantum, 10 per bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.btr0) << " " << int(c.btr1));
        const BitTiming t = DecodeBitTiming(c.btr0, c.btr1);
        std::vector<std::string> broken;
        // The order of the rules is compared too. SJW may equal a segment: 0xC0 0x31 has SJW 4,
        // TSEG2 4 and TSEG1 2, so only TSEG1 is reported as too short for it, besides the 1 + 2 +
        // 4 = 7 quanta.
        for (const BtrRule rule : BrokenRules(t)) {
            broken.push_back(BrokenRuleText(rule, t));
        }
        EXPECT_EQ(broken, c.broken);
    }
}

// The match must be exact: 0x00 0x05 has the rate of item 15, but other segments than its preset,
// so it gives nothing here.
TEST(PresetItem, NamesTheItemWhosePresetIsTheTiming) {
    EXPECT_EQ(PresetItem(DecodeBitTiming(0x00, 0x1C)), 12);
    EXPECT_EQ(PresetItem(DecodeBitTiming(0x80, 0xB6)), 13);
    EXPECT_EQ(PresetItem(DecodeBitTiming(0x00, 0x14)), 15);
    EXPECT_EQ(PresetItem(DecodeBitTiming(0x00, 0x05)), std::nullopt);
    EXPECT_EQ(PresetItem(DecodeBitTiming(0x80, 0x36)), std::nullopt);
}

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
        // One or two hex digits of either case are read; an empty, longer, space-padded or non-hex
        // text gives no timing. "fa" has BRP 0x3A = 58, hence 2 * 59 clocks per quantum.
        const std::optional<BitTiming> t = DecodeBtrTexts(c.btr0, c.btr1);
        ASSERT_EQ(t.has_value(), c.decodes);
        if (t) {
            EXPECT_EQ(t->ClocksPerBit(), c.clocksPerBit);
        }
    }
}

}  // namespace
}  // namespace oskaren
