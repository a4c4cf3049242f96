/*
 * Checks how ConfigForm gets its values (construction, SetDefaults, FillFromBlock) and how
 * ToSettings turns them into gateway settings. Two tables of member pointers let Values copy the
 * bound integers and texts into a Snapshot, so a test can compare whole vectors instead of naming
 * the members. The position in these tables is the shared key: the expected vectors and the
 * indexes used in the SetDefaults test follow it, so reordering a table means changing those too.
 * The two PortBytes members are outside the tables and are compared separately.
 */
#include "model/config_form.h"

#include <gtest/gtest.h>

#include <string>

namespace oskaren {
namespace {

struct Snapshot {
    std::vector<int> integers;
    std::vector<std::string> texts;
};

// The form's bound values in the order the window exchanges them.
constexpr int ConfigForm::*kIntegers[] = {
    &ConfigForm::m_noFilterA,    &ConfigForm::m_noFilterB,   &ConfigForm::m_baudIndexA,
    &ConfigForm::m_baudIndexB,   &ConfigForm::m_filterModeA, &ConfigForm::m_filterModeB,
    &ConfigForm::m_comPortIndex, &ConfigForm::m_direction,   &ConfigForm::m_frameFormatA,
    &ConfigForm::m_frameFormatB,
};
constexpr std::string ConfigForm::*kTexts[] = {
    &ConfigForm::m_btr0A,  &ConfigForm::m_btr1A,     &ConfigForm::m_btr0B,
    &ConfigForm::m_btr1B,  &ConfigForm::m_codeA,     &ConfigForm::m_code1A,
    &ConfigForm::m_code2A, &ConfigForm::m_codeB,     &ConfigForm::m_code1B,
    &ConfigForm::m_code2B, &ConfigForm::m_maskA,     &ConfigForm::m_mask1A,
    &ConfigForm::m_mask2A, &ConfigForm::m_maskB,     &ConfigForm::m_mask1B,
    &ConfigForm::m_mask2B, &ConfigForm::m_fwVersion, &ConfigForm::m_hwVersion,
};

// Both loops keep table order, so a failure at index n of a vector points to entry n of kIntegers
// or kTexts.
Snapshot Values(const ConfigForm& form) {
    Snapshot s;
    for (int ConfigForm::*integer : kIntegers) {
        s.integers.push_back(form.*integer);
    }
    for (std::string ConfigForm::*text : kTexts) {
        s.texts.push_back(form.*text);
    }
    return s;
}

// Integers: no-filter A, B; baud A, B; filter mode A, B; serial port; direction; frame A, B.
// Texts: BTR0 A, BTR1 A, BTR0 B, BTR1 B; code A, 1A, 2A, B, 1B, 2B; mask likewise; versions.
const std::vector<int> kInitialIntegers{1, 1, 15, 15, 0, 0, 1, 0, 0, 0};
// BTR texts take indexes 0 to 3, codes 4 to 9, masks 10 to 15 and versions 16 and 17. The
// SetDefaults test overwrites entries by these numbers.
const std::vector<std::string> kInitialTexts{
    "00",    "14",    "00",          "14",    "00 00 00 01", "00 01",       "00 01", "00 00 00 01",
    "00 01", "00 01", "FF FF FF FF", "FF FF", "FF FF",       "FF FF FF FF", "FF FF", "FF FF",
    "",      ""};

TEST(ConfigForm, ConstructionGivesTheInitialValues) {
    const ConfigForm form;
    const Snapshot s = Values(form);
    EXPECT_EQ(s.integers, kInitialIntegers);
    EXPECT_EQ(s.texts, kInitialTexts);
    EXPECT_EQ(form.m_portBytesA, PortBytes{});
    EXPECT_EQ(form.m_portBytesB, PortBytes{});
}

TEST(ConfigForm, SetDefaultsDiffersOnlyInDualCodesAndKeepsVersionsAndBytes) {
    ConfigForm form;
    // The integers get 40 to 49, none of which is an initial value, so a member that SetDefaults
    // skipped would show up in the comparison.
    int next = 40;
    for (int ConfigForm::*integer : kIntegers) {
        form.*integer = next++;
    }
    for (std::string ConfigForm::*text : kTexts) {
        form.*text = "typed";
    }
    form.m_portBytesA.code = {1, 2, 3, 4};
    form.m_portBytesB.btr1 = 0x77;
    // Copied after the edits and before the call, so the comparison at the end demands that
    // SetDefaults leaves the byte area as it found it.
    const PortBytes bytesA = form.m_portBytesA;
    const PortBytes bytesB = form.m_portBytesB;

    form.SetDefaults();

    std::vector<std::string> expectedTexts = kInitialTexts;
    // Indexes 5, 6, 8 and 9 are codes 1A, 2A, 1B and 2B. Construction gives them "00 01",
    // SetDefaults "00 00".
    for (const std::size_t dualCode : {5u, 6u, 8u, 9u}) {
        expectedTexts[dualCode] = "00 00";
    }
    expectedTexts[16] = expectedTexts[17] = "typed";  // versions stay
    const Snapshot s = Values(form);
    EXPECT_EQ(s.integers, kInitialIntegers);
    EXPECT_EQ(s.texts, expectedTexts);
    EXPECT_EQ(form.m_portBytesA, bytesA);
    EXPECT_EQ(form.m_portBytesB, bytesB);
}

// Builds a block whose bytes can be told apart in the filled form. Byte 2 is the direction, bytes
// 3 to 16 belong to port A and bytes 17 to 30 to port B, each port starting with its baud index
// and ending with its no-filter value. The values 0x55, 0x66 and 0x77 occur in no expected result,
// so a fill that read from those places would be noticed.
ParamBlock FillExampleBlock() {
    ParamBlock block{};
    const std::uint8_t bytes2To30[] = {0x01, 0x0C, 0x03, 0x1C, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78,
                                       0x0F, 0x0E, 0x0D, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                                       0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // The 29 values end at byte 30. Bytes 31 to 35 are not covered by either copy and keep the
    // zeros of the initialisation, apart from byte 33 below.
    std::copy(std::begin(bytes2To30), std::end(bytes2To30), block.begin() + 2);
    const std::uint8_t bytes36To39[] = {0x01, 0x02, 0x0A, 0x0B};
    std::copy(std::begin(bytes36To39), std::end(bytes36To39), block.begin() + 36);
    // Bytes the fill never looks at.
    block[0] = 0x55;
    block[1] = 0x66;
    block[33] = 0x77;
    return block;
}

TEST(ConfigForm, FillFromBlockSetsEveryMemberFromItsByte) {
    ConfigForm form;
    // These members are not part of a fill. The index 7 differs from the constructed 1, so a fill
    // that reset the form first would fail the check at the end.
    form.m_comPortIndex = 7;
    form.m_portBytesA.mask = {9, 9, 9, 9};
    const PortBytes bytesA = form.m_portBytesA;

    form.FillFromBlock(FillExampleBlock());

    EXPECT_EQ(form.m_direction, 1);
    EXPECT_EQ(form.m_baudIndexA, 12);
    EXPECT_EQ(form.m_btr0A, "03");
    EXPECT_EQ(form.m_btr1A, "1C");  // not the preset of index 12: the fill applies none
    EXPECT_EQ(form.m_frameFormatA, 1);
    EXPECT_EQ(form.m_filterModeA, 1);
    // The same four bytes appear in two forms whatever the filter mode is: one single-filter text
    // with a blank after each byte, and two dual-filter texts with a blank only between their
    // bytes.
    EXPECT_EQ(form.m_codeA, "12 34 56 78 ");
    EXPECT_EQ(form.m_code1A, "12 34");
    EXPECT_EQ(form.m_code2A, "56 78");
    EXPECT_EQ(form.m_maskA, "0F 0E 0D 0C ");
    EXPECT_EQ(form.m_mask1A, "0F 0E");
    EXPECT_EQ(form.m_mask2A, "0D 0C");
    EXPECT_EQ(form.m_noFilterA, 0);
    EXPECT_EQ(form.m_baudIndexB, 16);
    EXPECT_EQ(form.m_btr0B, "00");
    EXPECT_EQ(form.m_btr1B, "00");
    EXPECT_EQ(form.m_frameFormatB, 0);
    EXPECT_EQ(form.m_filterModeB, 0);
    EXPECT_EQ(form.m_codeB, "AB CD EF 01 ");
    EXPECT_EQ(form.m_code1B, "AB CD");
    EXPECT_EQ(form.m_code2B, "EF 01");
    EXPECT_EQ(form.m_maskB, "FF FF FF FF ");
    EXPECT_EQ(form.m_mask1B, "FF FF");
    EXPECT_EQ(form.m_mask2B, "FF FF");
    EXPECT_EQ(form.m_noFilterB, 1);
    // Version texts join two bytes without a blank: bytes 36 and 37, 0x01 and 0x02, give "0102",
    // and bytes 38 and 39 give "0A0B".
    EXPECT_EQ(form.m_fwVersion, "0102");
    EXPECT_EQ(form.m_hwVersion, "0A0B");

    EXPECT_EQ(form.m_comPortIndex, 7);
    EXPECT_EQ(form.m_portBytesA, bytesA);
    EXPECT_EQ(form.m_portBytesB, PortBytes{});
}

TEST(ConfigForm, FillTakesRawBytesAndShowsUpperCase) {
    ParamBlock block;
    // One value everywhere says nothing about offsets but tests the conversion: 0xAB has its top
    // bit set, so it must arrive as 171 and not as a negative number, and its digits are letters,
    // so their case shows.
    block.fill(0xAB);
    ConfigForm form;
    form.FillFromBlock(block);
    EXPECT_EQ(form.m_direction, 0xAB);  // never negative
    EXPECT_EQ(form.m_baudIndexB, 0xAB);
    EXPECT_EQ(form.m_btr0A, "AB");
    EXPECT_EQ(form.m_code1B, "AB AB");
    EXPECT_EQ(form.m_maskA, "AB AB AB AB ");
    EXPECT_EQ(form.m_hwVersion, "ABAB");
}

TEST(ConfigForm, SetDefaultsAfterAReadKeepsTheVersionsRead) {
    ConfigForm form;
    form.m_comPortIndex = 4;
    form.FillFromBlock(FillExampleBlock());
    // The fill leaves the serial-port index at 4, so the 1 expected below comes from this call,
    // which resets the index but not the version texts.
    form.SetDefaults();
    EXPECT_EQ(form.m_fwVersion, "0102");
    EXPECT_EQ(form.m_hwVersion, "0A0B");
    EXPECT_EQ(form.m_comPortIndex, 1);
}

TEST(ConfigForm, ToSettingsTakesLowBytesAndTheByteAreaButNoVersions) {
    ConfigForm form;
    form.FillFromBlock(FillExampleBlock());
    form.m_direction = -1;  // a list with no selection
    // Narrowing keeps the low eight bits: -1 and 0x1FF both become 0xFF, and 256 becomes 0x00.
    // Out-of-range integers are therefore neither clamped nor refused here.
    form.m_baudIndexA = 0x1FF;
    form.m_frameFormatB = 256;
    form.m_portBytesA = {0x01, 0x02, {3, 4, 5, 6}, {7, 8, 9, 10}};
    form.m_btr0B = "99";  // texts reach the bytes only through a write's conversion

    const GatewaySettings s = form.ToSettings();
    EXPECT_EQ(s.direction, 0xFF);
    EXPECT_EQ(s.portA.baudIndex, 0xFF);
    EXPECT_EQ(s.portB.frameFormat, 0x00);
    EXPECT_EQ(s.portA.filterMode, 1);
    EXPECT_EQ(s.portA.noFilter, 0);
    EXPECT_EQ(s.portB.baudIndex, 16);
    EXPECT_EQ(s.portB.noFilter, 1);
    EXPECT_EQ(s.portA.bytes, form.m_portBytesA);
    // Port B's texts were filled and m_btr0B was then changed to "99", but no conversion ran, so
    // its bytes are still those of construction.
    EXPECT_EQ(s.portB.bytes, PortBytes{});
    // The fill did set both version texts, yet the settings carry zeros for them.
    EXPECT_EQ(s.fwVersion, (std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(s.hwVersion, (std::array<std::uint8_t, 2>{}));
}

}  // namespace
}  // namespace oskaren
