/*
 * Checks the table of register presets against the baud list it belongs to. Some list texts and
 * the pair for each index are pinned as literals; then the rate of each preset is computed by a
 * separate formula and compared with the number in the list text. List and table are tied by
 * position, so they must change together.
 */
#include "model/btr_presets.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "res/texts.h"

namespace oskaren {
namespace {

TEST(BaudList, SeventeenItemsFromBlankToCustom) {
    ASSERT_EQ(res::kBaudListItems.size(), 17u);
    EXPECT_EQ(res::kBaudListItems[0], "      ");
    EXPECT_EQ(res::kBaudListItems[1], "5Kbps");
    EXPECT_EQ(res::kBaudListItems[13], "666Kbps");
    EXPECT_EQ(res::kBaudListItems[15], "1000Kbps");
    EXPECT_EQ(res::kBaudListItems[16], "自定义");
}

// An index without a preset gives 00 00, which is also a decodable register pair, so the result
// alone does not tell that there is none. INT_MIN and INT_MAX catch index arithmetic done before
// the range check.
TEST(LookupBtrPreset, EveryIndexAndBeyond) {
    const struct {
        int index;
        BtrPreset preset;
    } cases[] = {
        {INT_MIN, {"00", "00"}}, {-1, {"00", "00"}},      {0, {"00", "00"}},  {1, {"BF", "FF"}},
        {2, {"31", "1C"}},       {3, {"18", "1C"}},       {4, {"87", "FF"}},  {5, {"09", "1C"}},
        {6, {"83", "FF"}},       {7, {"04", "1C"}},       {8, {"03", "1C"}},  {9, {"81", "FA"}},
        {10, {"01", "1C"}},      {11, {"80", "FA"}},      {12, {"00", "1C"}}, {13, {"80", "B6"}},
        {14, {"00", "16"}},      {15, {"00", "14"}},      {16, {"00", "00"}}, {17, {"00", "00"}},
        {255, {"00", "00"}},     {INT_MAX, {"00", "00"}},
    };
    for (const auto& c : cases) {
        const BtrPreset preset = LookupBtrPreset(c.index);
        EXPECT_EQ(preset.btr0, c.preset.btr0) << "index " << c.index;
        EXPECT_EQ(preset.btr1, c.preset.btr1) << "index " << c.index;
    }
}

// Bit rate of an SJA1000-type controller at 16 MHz for a register pair.
double BitRate(std::string_view btr0Text, std::string_view btr1Text) {
    const unsigned btr0 = std::stoul(std::string(btr0Text), nullptr, 16);
    const unsigned btr1 = std::stoul(std::string(btr1Text), nullptr, 16);
    // The masks drop SJW and the sampling bit, which do not affect the rate.
    const unsigned brp = btr0 & 0x3F;
    const unsigned tseg1 = btr1 & 0x0F;
    const unsigned tseg2 = (btr1 >> 4) & 0x07;
    // A bit has 1 + (tseg1 + 1) + (tseg2 + 1) quanta of 2 * (brp + 1) clocks each: 03 1C gives 16
    // quanta of 8 clocks, 128 in all, or 125,000 bit/s.
    return 16e6 / (2.0 * (brp + 1) * (3 + tseg1 + tseg2));
}

TEST(BtrPresetTable, EachPairGivesTheRateOfItsListItem) {
    for (int index = 1; index <= 15; ++index) {
        const std::string item(res::kBaudListItems[static_cast<std::size_t>(index)]);
        SCOPED_TRACE(item);
        const double listed = std::stod(item) * 1000;  // "125Kbps" -> 125000
        const BtrPreset preset = LookupBtrPreset(index);
        const double rate = BitRate(preset.btr0, preset.btr1);
        if (item == "666Kbps") {
            EXPECT_NEAR(rate, 666'666.67, 0.01);  // 16 MHz / 24, named by its integer part
        } else {
            EXPECT_DOUBLE_EQ(rate, listed);
        }
        // The blank item has no table entry, so list index 1 is entry 0.
        EXPECT_EQ(preset, BtrPresetTable[static_cast<std::size_t>(index - 1)]);
    }
}

}  // namespace
}  // namespace oskaren
