#include "model/hex_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/model/recording_hooks.h"

namespace oskaren {
namespace {

// Marks a destination byte that the conversion must leave alone; no case below writes it.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr int kKeep = -1;

using Field = std::array<std::uint8_t, 4>;

TEST(HexDigitValue, DigitsInEitherCaseAndNothingElse) {
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},
        {'9', 9},
        {'A', 10},
        {'F', 15},
        {'a', 10},
        {'f', 15},
        {'/', 16},
        {':', 16},
        {'@', 16},
        {'G', 16},
        {'`', 16},
        {'g', 16},
        {' ', 16},
        {'\t', 16},
        {'\0', 16},
        {'x', 16},
        // Every byte of a multi-byte UTF-8 character.
        {'\x80', 16},
        {'\xBC', 16},
        {'\xEF', 16},
        {'\xFF', 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigitValue(c.c), c.value) << "character " << static_cast<int>(c.c);
    }
}

TEST(ParseHexByte, AcceptedBytesAndOneMessagePerRejectedByte) {
    const struct {
        char first, second;
        int result;
        int messages;
    } cases[] = {
        {'0', '0', 0x00, 0}, {'f', 'F', 0xFF, 0}, {'1', 'c', 0x1C, 0}, {'A', '5', 0xA5, 0},
        {'0', 'x', 256, 1},  {'G', '1', 256, 1},  {' ', '5', 256, 1},  {'5', ' ', 256, 1},
        {'x', 'y', 256, 1},  // both bad: still one message
    };
    for (const auto& c : cases) {
        RecordingHooks hooks;
        EXPECT_EQ(ParseHexByte(c.first, c.second, hooks), c.result)
            << "«" << c.first << c.second << "»";
        EXPECT_EQ(hooks.formatErrors, c.messages) << "«" << c.first << c.second << "»";
    }
}

enum class ReadAs { Single, Dual1, Dual2 };

struct TextCase {
    const char* name;
    std::string text;
    ReadAs readAs;
    std::array<int, 4> bytes;  // the whole field; kKeep for untouched
    int messages;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

const TextCase kTextCases[] = {
    {"Spaced1234", "1 2 3 4", ReadAs::Single, {0x01, 0x02, 0x03, 0x04}, 0},
    {"LongGroupThenShort", "123 4", ReadAs::Single, {0x12, 0x04, kKeep, kKeep}, 0},
    {"LeadingBlanks", "  FF", ReadAs::Single, {0xFF, kKeep, kKeep, kKeep}, 0},
    {"LowerCase", "ff ff ff ff", ReadAs::Single, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
    {"SingleLetters", "a b", ReadAs::Single, {0x0A, 0x0B, kKeep, kKeep}, 0},
    {"OneDigit", "5", ReadAs::Single, {0x05, kKeep, kKeep, kKeep}, 0},
    {"BadDigit", "G1", ReadAs::Single, {0x00, kKeep, kKeep, kKeep}, 1},
    {"ZeroXPrefixes", "0x12 0x34", ReadAs::Single, {0x00, 0x00, kKeep, kKeep}, 2},
    {"FifthGroupNotRead", "00 00 00 01 05", ReadAs::Single, {0x00, 0x00, 0x00, 0x01}, 0},
    {"FilledLayoutWithTrailingBlank", "00 00 00 01 ", ReadAs::Single, {0, 0, 0, 1}, 0},
    {"Dual1StopsAtTwo", "00 00 00 01 05", ReadAs::Dual1, {0x00, 0x00, kKeep, kKeep}, 0},
    {"Dual2StopsAtTwo", "AB CD EF", ReadAs::Dual2, {kKeep, kKeep, 0xAB, 0xCD}, 0},
    {"Dual2OneGroup", "12", ReadAs::Dual2, {kKeep, kKeep, 0x12, kKeep}, 0},
    {"Dual1BadSecondGroup", "12 G", ReadAs::Dual1, {0x12, 0x00, kKeep, kKeep}, 1},
    {"Empty", "", ReadAs::Single, {kKeep, kKeep, kKeep, kKeep}, 0},
    {"OnlyBlanks", "    ", ReadAs::Single, {kKeep, kKeep, kKeep, kKeep}, 0},
    // A tab is an ordinary character: here the ignored tail of the first group.
    {"TabInsideGroup", "01\t02 03", ReadAs::Single, {0x01, 0x03, kKeep, kKeep}, 0},
    {"LeadingTab", "\t01", ReadAs::Single, {0x00, kKeep, kKeep, kKeep}, 1},
    // Multi-byte characters count as several characters, none a digit or a blank. U+FF11
    // (full-width one) is EF BC 91: its group is rejected on its first two bytes and the third
    // is the ignored tail, the same outcome as a two-byte encoding gives.
    {"FullWidthOneThen2", "\uFF11 2", ReadAs::Single, {0x00, 0x02, kKeep, kKeep}, 1},
    // U+3000 (full-width blank) separates nothing: it is the tail of the group «01».
    {"FullWidthBlankInside", "01\u300002", ReadAs::Single, {0x01, kKeep, kKeep, kKeep}, 0},
    {"FullWidthBlankFirst", "\u300001", ReadAs::Single, {0x00, kKeep, kKeep, kKeep}, 1},
    {"ChineseCharacter", "自 1", ReadAs::Single, {0x00, 0x01, kKeep, kKeep}, 1},
    {"DigitThenMultiByte", "1\uFF11", ReadAs::Single, {0x00, kKeep, kKeep, kKeep}, 1},
};

class FilterTextConversion : public ::testing::TestWithParam<TextCase> {};

// A code or mask field of one port, with the texts that fill it.
struct FilterField {
    const char* name;
    bool isCode;
    int ConfigForm::*filterMode;
    std::string ConfigForm::*single;
    std::string ConfigForm::*dual1;
    std::string ConfigForm::*dual2;
    PortBytes ConfigForm::*port;
};

const FilterField kFilterFields[] = {
    {"code A", true, &ConfigForm::m_filterModeA, &ConfigForm::m_codeA, &ConfigForm::m_code1A,
     &ConfigForm::m_code2A, &ConfigForm::m_portBytesA},
    {"code B", true, &ConfigForm::m_filterModeB, &ConfigForm::m_codeB, &ConfigForm::m_code1B,
     &ConfigForm::m_code2B, &ConfigForm::m_portBytesB},
    {"mask A", false, &ConfigForm::m_filterModeA, &ConfigForm::m_maskA, &ConfigForm::m_mask1A,
     &ConfigForm::m_mask2A, &ConfigForm::m_portBytesA},
    {"mask B", false, &ConfigForm::m_filterModeB, &ConfigForm::m_maskB, &ConfigForm::m_mask1B,
     &ConfigForm::m_mask2B, &ConfigForm::m_portBytesB},
};

// Empties every code and mask text so that only the text under test writes anything.
void ClearFilterTexts(ConfigForm& form) {
    for (const FilterField& f : kFilterFields) {
        form.*f.single = "";
        form.*f.dual1 = "";
        form.*f.dual2 = "";
    }
}

void FillByteArea(ConfigForm& form, std::uint8_t value) {
    for (PortBytes* p : {&form.m_portBytesA, &form.m_portBytesB}) {
        p->btr0 = p->btr1 = value;
        p->code.fill(value);
        p->mask.fill(value);
    }
}

void ExpectField(const Field& actual, const std::array<int, 4>& expected) {
    for (std::size_t i = 0; i < 4; ++i) {
        const int want = expected[i] == kKeep ? kUntouched : expected[i];
        EXPECT_EQ(actual[i], want) << "byte " << i;
    }
}

TEST_P(FilterTextConversion, CodeAndMaskFieldsOfBothPorts) {
    const TextCase& c = GetParam();
    for (const FilterField& f : kFilterFields) {
        SCOPED_TRACE(f.name);
        ConfigForm form;
        ClearFilterTexts(form);
        FillByteArea(form, kUntouched);
        const bool single = c.readAs == ReadAs::Single;
        form.*f.filterMode = single ? FILTER_SINGLE : FILTER_DUAL;
        // The texts of the other mode hold garbage: reading them would add messages.
        if (single) {
            form.*f.dual1 = form.*f.dual2 = "ZZ ZZ";
            form.*f.single = c.text;
        } else {
            form.*f.single = "ZZ ZZ ZZ ZZ";
            (c.readAs == ReadAs::Dual1 ? form.*f.dual1 : form.*f.dual2) = c.text;
        }
        const PortBytes before = form.*f.port;

        RecordingHooks hooks;
        const int rejected =
            f.isCode ? ConvertCodeTexts(form, hooks) : ConvertMaskTexts(form, hooks);

        EXPECT_EQ(hooks.formatErrors, c.messages);
        EXPECT_EQ(rejected, c.messages);
        EXPECT_EQ(hooks.pulls, 1);
        PortBytes after = form.*f.port;
        ExpectField(f.isCode ? after.code : after.mask, c.bytes);
        // Nothing outside the field moved.
        (f.isCode ? after.code : after.mask) = f.isCode ? before.code : before.mask;
        EXPECT_EQ(after, before);
    }
}

struct BtrCase {
    const char* name;
    std::string text;
    std::uint8_t byte;
    int messages;
};

void PrintTo(const BtrCase& c, std::ostream* os) {
    *os << c.name;
}

const BtrCase kBtrCases[] = {
    {"Zero", "0", 0x00, 0},
    {"OneLetter", "A", 0x0A, 0},
    {"Empty", "", 0x00, 1},
    {"OneBlank", " ", 0x00, 1},
    {"ThirdCharIgnored", "1C5", 0x1C, 0},
    {"LowerCase", "fa", 0xFA, 0},
    {"TrailingBlank", "5 ", 0x00, 1},
    {"LeadingBlank", " 5", 0x00, 1},
    {"BadDigit", "G1", 0x00, 1},
    {"BadAfterThird", "12G", 0x12, 0},
    // EF BC of U+FF11 make the byte text; 91 is never looked at.
    {"FullWidthOne", "\uFF11", 0x00, 1},
    {"Tab", "\t1", 0x00, 1},
};

class BtrTextConversion : public ::testing::TestWithParam<BtrCase> {};

TEST_P(BtrTextConversion, EachOfTheFourBtrTexts) {
    const BtrCase& c = GetParam();
    std::string ConfigForm::*const texts[] = {&ConfigForm::m_btr0A, &ConfigForm::m_btr1A,
                                              &ConfigForm::m_btr0B, &ConfigForm::m_btr1B};
    for (std::size_t target = 0; target < 4; ++target) {
        SCOPED_TRACE(target);
        ConfigForm form;
        FillByteArea(form, kUntouched);
        for (auto text : texts) {
            form.*text = "00";
        }
        form.*texts[target] = c.text;

        RecordingHooks hooks;
        EXPECT_EQ(ConvertBtrTexts(form, hooks), c.messages);
        EXPECT_EQ(hooks.formatErrors, c.messages);
        EXPECT_EQ(hooks.pulls, 1);
        const std::uint8_t btrs[] = {form.m_portBytesA.btr0, form.m_portBytesA.btr1,
                                     form.m_portBytesB.btr0, form.m_portBytesB.btr1};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(btrs[i], i == target ? c.byte : 0x00) << "BTR text " << i;
        }
        // Code and mask bytes are not the BTR step's.
        ExpectField(form.m_portBytesA.code, {kKeep, kKeep, kKeep, kKeep});
        ExpectField(form.m_portBytesB.mask, {kKeep, kKeep, kKeep, kKeep});
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FilterTextConversion, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Texts, BtrTextConversion, ::testing::ValuesIn(kBtrCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren
