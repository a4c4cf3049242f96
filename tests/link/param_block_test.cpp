/*
 * Checks the conversion between GatewaySettings and the fixed-size ParamBlock, first each way
 * alone and then there and back. The pack tests compare with blocks written out by hand, so a
 * wrong offset shows even if both directions agree on it. The unpack tests feed raw bytes and look
 * at the resulting fields. The round trips pin down what is lost on the way: versions going out,
 * and the header and tail coming back.
 */
#include "link/param_block.h"

#include <gtest/gtest.h>

#include "link/exchanges.h"

namespace oskaren {
namespace {

PortSettings InitialPort() {
    PortSettings port;
    port.baudIndex = 15;
    port.bytes.btr0 = 0x00;
    port.bytes.btr1 = 0x14;
    port.bytes.code = {0x00, 0x00, 0x00, 0x01};
    port.bytes.mask = {0xFF, 0xFF, 0xFF, 0xFF};
    port.frameFormat = FRAME_STANDARD;
    port.filterMode = FILTER_SINGLE;
    port.noFilter = 1;
    return port;
}

GatewaySettings InitialSettings() {
    GatewaySettings settings;
    settings.direction = DIR_BOTH;
    settings.portA = InitialPort();
    settings.portB = InitialPort();
    return settings;
}

// Value-initialises the block first, so every byte after head is zero and the expected blocks need
// to list only their meaningful front. The copy has no bounds check: head must not be longer than
// PARAM_BLOCK_SIZE.
ParamBlock BlockOf(std::initializer_list<std::uint8_t> head) {
    ParamBlock block{};
    std::copy(head.begin(), head.end(), block.begin());
    return block;
}

TEST(PackParamBlock, InitialSettingsGiveTheKnownBlock) {
    const ParamBlock expected =
        BlockOf({0xA0, 0x00, 0x00, 0x0F, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x0F, 0x00, 0x14, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    EXPECT_EQ(PackParamBlock(InitialSettings()), expected);
}

TEST(PackParamBlock, EveryFieldLandsAtItsOffset) {
    GatewaySettings s;
    s.direction = DIR_B_TO_A;
    // Nearly every field has a value of its own, so two swapped fields cannot cancel out. The
    // block's order differs from the struct's: frame format 12 and filter mode 13 follow the
    // bit-timing bytes and land at offsets 6 and 7, ahead of the code at 8 to 11.
    s.portA = {1, {2, 3, {4, 5, 6, 7}, {8, 9, 10, 11}}, 12, 13, 14};
    s.portB = {21, {22, 23, {24, 25, 26, 27}, {28, 29, 30, 31}}, 32, 33, 34};
    // Port records: baud index, BTR0, BTR1, frame format, filter mode, code 0-3, mask 0-3,
    // no-filter.
    const ParamBlock expected = BlockOf({CMD_WRITE_PARAMS,
                                         0,
                                         DIR_B_TO_A,  //
                                         1,
                                         2,
                                         3,
                                         12,
                                         13,
                                         4,
                                         5,
                                         6,
                                         7,
                                         8,
                                         9,
                                         10,
                                         11,
                                         14,  //
                                         21,
                                         22,
                                         23,
                                         32,
                                         33,
                                         24,
                                         25,
                                         26,
                                         27,
                                         28,
                                         29,
                                         30,
                                         31,
                                         34});
    EXPECT_EQ(PackParamBlock(s), expected);
}

TEST(PackParamBlock, VersionsAreNeverSent) {
    GatewaySettings s = InitialSettings();
    s.fwVersion = {0x01, 0x02};
    s.hwVersion = {0x0A, 0x0B};
    const ParamBlock block = PackParamBlock(s);
    // Port B's record ends at byte 30, so the tail starts at 31. The versions set above are
    // nonzero, and any that leaked into the block would show here.
    for (std::size_t i = 31; i < PARAM_BLOCK_SIZE; ++i) {
        EXPECT_EQ(block[i], 0x00) << "byte " << i;
    }
    EXPECT_EQ(block[1], 0x00);
}

TEST(PackParamBlock, AnUnselectedListGoesOutAsFF) {
    GatewaySettings s = InitialSettings();
    // An index of -1 narrows to 255, which must reach the block as 0xFF and not be clamped or
    // replaced.
    s.portA.baudIndex = static_cast<std::uint8_t>(-1);
    EXPECT_EQ(PackParamBlock(s)[PORT_A_OFFSET], 0xFF);
}

TEST(UnpackParamBlock, OutOfRangeValuesPassThrough) {
    ParamBlock block{};
    block[3] = 0xFF;
    block[7] = 0x05;
    block[2] = 0x09;
    const GatewaySettings s = UnpackParamBlock(block);
    EXPECT_EQ(s.portA.baudIndex, 255);
    EXPECT_EQ(s.portA.filterMode, 5);
    EXPECT_EQ(s.direction, 9);
}

TEST(UnpackParamBlock, CommandReservedAndPaddingBytesAreIgnored) {
    ParamBlock a{};
    ParamBlock b{};
    for (std::size_t i = 0; i < PARAM_BLOCK_SIZE; ++i) {
        a[i] = b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    for (std::size_t i : {0u, 1u, 31u, 32u, 33u, 34u, 35u}) {
        // The complement differs from the original in every bit: byte 31 holds 218 in one block
        // and 37 in the other. Reading any bit of these bytes would make the two results unequal.
        // Bytes from 36 on stay equal, so this test says nothing about them.
        b[i] = static_cast<std::uint8_t>(~a[i]);
    }
    EXPECT_EQ(UnpackParamBlock(a), UnpackParamBlock(b));
}

TEST(ParamBlockRoundTrip, UnpackOfPackKeepsAllButVersions) {
    GatewaySettings s;
    s.direction = 0x7E;
    // Values outside any sensible choice, such as 0xFF here or direction 0x7E above, must survive
    // too, since neither direction validates.
    s.portA = {0xFF, {0x80, 0xB6, {0xAB, 0xCD, 0xEF, 0x01}, {0x0F, 0x0E, 0x0D, 0x0C}}, 1, 1, 0};
    s.portB = {0x10, {0x00, 0x00, {0x12, 0x34, 0x56, 0x78}, {0xFF, 0x00, 0xFF, 0x00}}, 0, 7, 1};
    s.fwVersion = {1, 2};
    s.hwVersion = {3, 4};
    GatewaySettings expected = s;
    expected.fwVersion = {0, 0};
    expected.hwVersion = {0, 0};
    EXPECT_EQ(UnpackParamBlock(PackParamBlock(s)), expected);
}

TEST(ParamBlockRoundTrip, PackOfUnpackRestoresTheWriteHeaderAndZeroTail) {
    ParamBlock received{};
    for (std::size_t i = 0; i < PARAM_BLOCK_SIZE; ++i) {
        // The cast keeps the low eight bits, so byte 0 is 0xC3, byte 1 is 0xC8 and byte 31 is
        // 0x96. The header and tail therefore start out different from what packing must put
        // there.
        received[i] = static_cast<std::uint8_t>(0xC3 ^ (i * 11));
    }
    ParamBlock expected = received;
    expected[0] = CMD_WRITE_PARAMS;
    expected[1] = 0x00;
    for (std::size_t i = 31; i < PARAM_BLOCK_SIZE; ++i) {
        expected[i] = 0x00;
    }
    EXPECT_EQ(PackParamBlock(UnpackParamBlock(received)), expected);
}

}  // namespace
}  // namespace oskaren
