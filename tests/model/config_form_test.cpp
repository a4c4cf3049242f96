#include "model/config_form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/form_bindings.h"

namespace oskaren {
namespace {

struct Snapshot {
    std::vector<int> integers;
    std::vector<std::string> texts;
};

// Every bound value, through the binding table, in binding order.
Snapshot Values(const ConfigForm& form) {
    Snapshot s;
    for (const FormBinding& b : FORM_BINDINGS) {
        if (b.kind == BindingKind::Text) {
            s.texts.push_back(form.*b.text);
        } else {
            s.integers.push_back(form.*b.integer);
        }
    }
    return s;
}

// Integers: no-filter A, B; baud A, B; filter mode A, B; serial port; direction; frame A, B.
// Texts: BTR0 A, BTR1 A, BTR0 B, BTR1 B; code A, 1A, 2A, B, 1B, 2B; mask likewise; versions.
const std::vector<int> kInitialIntegers{1, 1, 15, 15, 0, 0, 1, 0, 0, 0};
const std::vector<std::string> kInitialTexts{
    "00",    "14",    "00",          "14",    "00 00 00 01", "00 01",       "00 01", "00 00 00 01",
    "00 01", "00 01", "FF FF FF FF", "FF FF", "FF FF",       "FF FF FF FF", "FF FF", "FF FF",
    "",      ""};

TEST(FormBindings, RowsInExchangeOrderWithTheirControls) {
    const struct {
        const char* member;
        int id;
        BindingKind kind;
    } expected[] = {
        {"m_noFilterA", 1007, BindingKind::CheckState},
        {"m_noFilterB", 1018, BindingKind::CheckState},
        {"m_baudIndexA", 1004, BindingKind::ListIndex},
        {"m_baudIndexB", 1023, BindingKind::ListIndex},
        {"m_filterModeA", 1012, BindingKind::ListIndex},
        {"m_filterModeB", 1024, BindingKind::ListIndex},
        {"m_comPortIndex", 1005, BindingKind::ListIndex},
        {"m_direction", 1008, BindingKind::ListIndex},
        {"m_btr0A", 1009, BindingKind::Text},
        {"m_btr1A", 1011, BindingKind::Text},
        {"m_btr0B", 1013, BindingKind::Text},
        {"m_btr1B", 1014, BindingKind::Text},
        {"m_codeA", 1016, BindingKind::Text},
        {"m_code1A", 1031, BindingKind::Text},
        {"m_code2A", 1033, BindingKind::Text},
        {"m_codeB", 1021, BindingKind::Text},
        {"m_code1B", 1032, BindingKind::Text},
        {"m_code2B", 1036, BindingKind::Text},
        {"m_maskA", 1017, BindingKind::Text},
        {"m_mask1A", 1034, BindingKind::Text},
        {"m_mask2A", 1035, BindingKind::Text},
        {"m_maskB", 1022, BindingKind::Text},
        {"m_mask1B", 1037, BindingKind::Text},
        {"m_mask2B", 1038, BindingKind::Text},
        {"m_fwVersion", 1020, BindingKind::Text},
        {"m_hwVersion", 1019, BindingKind::Text},
        {"m_frameFormatA", 1015, BindingKind::ListIndex},
        {"m_frameFormatB", 1028, BindingKind::ListIndex},
    };
    ASSERT_EQ(std::size(expected), FORM_BINDINGS.size());
    for (std::size_t i = 0; i < FORM_BINDINGS.size(); ++i) {
        const FormBinding& b = FORM_BINDINGS[i];
        EXPECT_STREQ(b.member, expected[i].member) << "row " << i + 2;
        EXPECT_EQ(b.controlId, expected[i].id) << b.member;
        EXPECT_EQ(b.kind, expected[i].kind) << b.member;
        EXPECT_EQ(b.text != nullptr, b.kind == BindingKind::Text) << b.member;
        EXPECT_EQ(b.integer != nullptr, b.kind != BindingKind::Text) << b.member;
    }
}

TEST(FormBindings, EachRowReachesItsOwnMember) {
    // Write a distinct value through every row and read it back through the named members.
    ConfigForm form;
    int next = 100;
    for (const FormBinding& b : FORM_BINDINGS) {
        if (b.kind == BindingKind::Text) {
            form.*b.text = b.member;
        } else {
            form.*b.integer = next++;
        }
    }
    EXPECT_EQ(form.m_noFilterA, 100);
    EXPECT_EQ(form.m_direction, 107);
    EXPECT_EQ(form.m_frameFormatB, 109);
    EXPECT_EQ(form.m_btr0A, "m_btr0A");
    EXPECT_EQ(form.m_code2B, "m_code2B");
    EXPECT_EQ(form.m_mask1A, "m_mask1A");
    EXPECT_EQ(form.m_hwVersion, "m_hwVersion");
    const Snapshot values = Values(form);
    const std::set<std::string> texts(values.texts.begin(), values.texts.end());
    EXPECT_EQ(texts.size(), 18u);  // no two rows share a member
}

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
    int next = 40;
    for (const FormBinding& b : FORM_BINDINGS) {
        if (b.kind == BindingKind::Text) {
            form.*b.text = "typed";
        } else {
            form.*b.integer = next++;
        }
    }
    form.m_portBytesA.code = {1, 2, 3, 4};
    form.m_portBytesB.btr1 = 0x77;
    const PortBytes bytesA = form.m_portBytesA;
    const PortBytes bytesB = form.m_portBytesB;

    form.SetDefaults();

    std::vector<std::string> expectedTexts = kInitialTexts;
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

ParamBlock FillExampleBlock() {
    ParamBlock block{};
    const std::uint8_t bytes2To30[] = {0x01, 0x0C, 0x03, 0x1C, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78,
                                       0x0F, 0x0E, 0x0D, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                                       0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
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
    EXPECT_EQ(form.m_fwVersion, "0102");
    EXPECT_EQ(form.m_hwVersion, "0A0B");

    EXPECT_EQ(form.m_comPortIndex, 7);
    EXPECT_EQ(form.m_portBytesA, bytesA);
    EXPECT_EQ(form.m_portBytesB, PortBytes{});
}

TEST(ConfigForm, FillTakesRawBytesAndShowsUpperCase) {
    ParamBlock block;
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
    form.SetDefaults();
    EXPECT_EQ(form.m_fwVersion, "0102");
    EXPECT_EQ(form.m_hwVersion, "0A0B");
    EXPECT_EQ(form.m_comPortIndex, 1);
}

TEST(ConfigForm, ToSettingsTakesLowBytesAndTheByteAreaButNoVersions) {
    ConfigForm form;
    form.FillFromBlock(FillExampleBlock());
    form.m_direction = -1;  // a list with no selection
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
    EXPECT_EQ(s.portB.bytes, PortBytes{});
    EXPECT_EQ(s.fwVersion, (std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(s.hwVersion, (std::array<std::uint8_t, 2>{}));
}

}  // namespace
}  // namespace oskaren
