/*
 * Tests the conversion of hex texts into bytes, first through the small parsing functions and then
 * through the steps that fill a port's BTR, code and mask bytes. The step tests are table driven:
 * a case is put into a form whose byte area was filled with a marker, the step runs, and the
 * bytes, the returned count and the recorded messages are compared. Member pointers let one test
 * body visit the same kind of field on both ports. The marker has to be in place before the step
 * runs, since it is what tells an untouched byte from one written as zero.
 */
#include "model/hex_text.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tests/model/recording_hooks.h"

namespace oskaren {
namespace {

// Marks a destination byte that the conversion must leave alone; no case below writes it.
constexpr std::uint8_t kUntouched = 0xEE;
// Lies outside 0 to 255, so it can't be mistaken for an expected byte. The tables hold their bytes
// as int for this reason.
constexpr int kKeep = -1;

using Field = std::array<std::uint8_t, 4>;

// 16 is one past the largest digit value, so it can't be confused with a digit. The punctuation
// and letters sit right at the edges of the accepted ranges: '/' and ':' around 0-9, '@' and 'G'
// around A-F, '`' and 'g' around a-f.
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
        // The cast prints the character's code, as several cases are unprintable. Where char is
        // signed, the bytes from 0x80 up show as negative numbers.
        EXPECT_EQ(HexDigitValue(c.c), c.value) << "character " << static_cast<int>(c.c);
    }
}

// What a write would make of a code or mask text, without a message.
TEST(FilterTextBytes, TheBytesAWriteWouldSend) {
    const struct {
        std::string text;
        std::size_t groups;
        // Empty as soon as one byte is bad: "G1 00 00 00" has the right four groups but yields no
        // bytes at all, while the conversion steps store 0x00 for such a group and carry on with
        // the rest.
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {"12 34 56 78 ", 4, std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}},
        {" 1 2  a B", 4, std::vector<std::uint8_t>{0x01, 0x02, 0x0A, 0x0B}},
        {"FF FF", 2, std::vector<std::uint8_t>{0xFF, 0xFF}},
        {"AA", 4, std::nullopt},
        {"12 34 56", 2, std::nullopt},
        {"G1 00 00 00", 4, std::nullopt},
        {"123 4", 2, std::nullopt},
        {"", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterTextBytes(c.text, c.groups), c.bytes) << "«" << c.text << "»";
    }
}

// Counting looks neither at digits nor at group length: "G1 123" is two groups, although neither
// of them is a valid byte.
TEST(GroupCount, CountsBlankSeparatedGroupsOfAnyCharacters) {
    const struct {
        std::string text;
        std::size_t groups;
    } cases[] = {
        {"", 0}, {"   ", 0}, {"12 34 56 78 ", 4}, {" 1 2  a B", 4}, {"G1 123", 2}, {"AA", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupCount(c.text), c.groups) << "«" << c.text << "»";
    }
}

TEST(ParseHexByte, AcceptedBytesAndOneMessagePerRejectedByte) {
    const struct {
        char first, second;
        // 256 stands for a rejected pair. It is one more than 0xFF, so the result has to stay an
        // int until it has been checked.
        int result;
        int messages;
    } cases[] = {
        {'0', '0', 0x00, 0}, {'f', 'F', 0xFF, 0}, {'1', 'c', 0x1C, 0}, {'A', '5', 0xA5, 0},
        {'0', 'x', 256, 1},  {'G', '1', 256, 1},  {' ', '5', 256, 1},  {'5', ' ', 256, 1},
        {'x', 'y', 256, 1},  // both bad: still one message
    };
    for (const auto& c : cases) {
        RecordingHooks hooks;
        // The field and the group number 3 are arbitrary here; they only have to come back
        // unchanged in the message.
        EXPECT_EQ(ParseHexByte(c.first, c.second, &ConfigForm::m_codeB, 3, hooks), c.result)
            << "«" << c.first << c.second << "»";
        EXPECT_EQ(hooks.formatErrors, c.messages) << "«" << c.first << c.second << "»";
        // The message is about the field the byte came from.
        EXPECT_EQ(hooks.fields, std::vector<FormText>(c.messages, &ConfigForm::m_codeB));
        // The parentheses matter: this builds c.messages copies of 3, so an accepted byte expects
        // an empty list. With braces it would be a list of two numbers.
        EXPECT_EQ(hooks.groups, std::vector<int>(c.messages, 3));
    }
}

// Which text of a field receives the case: Single fills bytes 0 to 3, Dual1 bytes 0 and 1, Dual2
// bytes 2 and 3.
enum class ReadAs { Single, Dual1, Dual2 };

struct TextCase {
    const char* name;
    std::string text;
    ReadAs readAs;
    // A rejected group in a text of the right shape is expected as 0x00, not kKeep: "G1 22 33 44"
    // gives 00 22 33 44.
    std::array<int, 4> bytes;  // the whole field; kKeep for untouched
    // Groups count from 1, so "0x 12 G 34" expects 1 and 3. The length of this list is also the
    // expected number of messages.
    std::vector<int> groups;   // the group each message is about, in order
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as the type. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// A text of the wrong shape writes nothing and gets one message of its own.
constexpr std::array<int, 4> kNothing = {kKeep, kKeep, kKeep, kKeep};

const TextCase kTextCases[] = {
    {"Spaced1234", "1 2 3 4", ReadAs::Single, {0x01, 0x02, 0x03, 0x04}, {}},
    {"LowerCase", "ff ff ff ff", ReadAs::Single, {0xFF, 0xFF, 0xFF, 0xFF}, {}},
    {"FilledLayoutWithTrailingBlank", "00 00 00 01 ", ReadAs::Single, {0, 0, 0, 1}, {}},
    {"LeadingTrailingAndRepeatedBlanks", "  12 3   4 5  ", ReadAs::Single, {0x12, 3, 4, 5}, {}},
    {"BadDigitInARightShape", "G1 22 33 44", ReadAs::Single, {0x00, 0x22, 0x33, 0x44}, {1}},
    {"TwoBadBytes", "0x 12 G 34", ReadAs::Single, {0x00, 0x12, 0x00, 0x34}, {1, 3}},
    // A tab is an ordinary character, here one of the two of the first group.
    {"LeadingTabInAGroup", "\t1 2 3 4", ReadAs::Single, {0x00, 0x02, 0x03, 0x04}, {1}},
    // Two UTF-8 bytes, one group of two characters, neither a digit.
    {"TwoByteCharacterGroup", "\u00E9 1 2 3", ReadAs::Single, {0x00, 0x01, 0x02, 0x03}, {1}},
    {"LongGroupThenShort", "123 4", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"OneGroupWithLeadingBlanks", "  FF", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"TwoGroups", "a b", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"OneDigit", "5", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"OneBadGroup", "G1", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"ZeroXPrefixes", "0x12 0x34", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"FifthGroup", "00 00 00 01 05", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"Empty", "", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"OnlyBlanks", "    ", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"TabInsideGroup", "01\t02 03 04 05", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    // U+FF11 (full-width one) is three bytes: a group too long.
    {"FullWidthOne", "\uFF11 2 3 4", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    // U+3000 (full-width blank) separates nothing.
    {"FullWidthBlank", "01\u300002 03 04", ReadAs::Single, kNothing, {WHOLE_TEXT}},
    {"Dual1TwoGroups", "12 34", ReadAs::Dual1, {0x12, 0x34, kKeep, kKeep}, {}},
    {"Dual1BadSecondGroup", "12 G", ReadAs::Dual1, {0x12, 0x00, kKeep, kKeep}, {2}},
    {"Dual1FiveGroups", "00 00 00 01 05", ReadAs::Dual1, kNothing, {WHOLE_TEXT}},
    {"Dual1Empty", "", ReadAs::Dual1, kNothing, {WHOLE_TEXT}},
    {"Dual2TwoGroups", " AB  CD ", ReadAs::Dual2, {kKeep, kKeep, 0xAB, 0xCD}, {}},
    {"Dual2ThreeGroups", "AB CD EF", ReadAs::Dual2, kNothing, {WHOLE_TEXT}},
    {"Dual2OneGroup", "12", ReadAs::Dual2, kNothing, {WHOLE_TEXT}},
};

class FilterTextConversion : public ::testing::TestWithParam<TextCase> {};

// A code or mask field of one port, with the texts that fill it.
struct FilterField {
    const char* name;
    // Selects both the step to run and the array of the port's bytes to inspect.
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

void FillByteArea(ConfigForm& form, std::uint8_t value) {
    for (PortBytes* p : {&form.m_portBytesA, &form.m_portBytesB}) {
        p->btr0 = p->btr1 = value;
        p->code.fill(value);
        p->mask.fill(value);
    }
}

// Turns kKeep into the marker before comparing: {0x12, 0x34, kKeep, kKeep} requires the bytes 12
// 34 EE EE.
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
        // A step converts both ports, and the counts below cover both. The port not under test
        // keeps the form's initial mode and texts, which therefore must convert without a message.
        ConfigForm form;
        FillByteArea(form, kUntouched);
        const bool single = c.readAs == ReadAs::Single;
        form.*f.filterMode = single ? FILTER_SINGLE : FILTER_DUAL;
        // The texts of the other mode hold garbage: reading them would add messages.
        if (single) {
            form.*f.dual1 = form.*f.dual2 = "ZZ ZZ";
            form.*f.single = c.text;
        } else {
            form.*f.single = "ZZ ZZ ZZ ZZ";
            // The other half of the field is rewritten with what it holds.
            form.*f.dual1 = form.*f.dual2 = "EE EE";
            (c.readAs == ReadAs::Dual1 ? form.*f.dual1 : form.*f.dual2) = c.text;
        }
        // Taken after the fill and before the step, as the reference for every byte of this port
        // outside the field.
        const PortBytes before = form.*f.port;
        // The text the messages must name; in dual mode that is the half under test, not the field
        // as a whole.
        const FormText read = single ? f.single : (c.readAs == ReadAs::Dual1 ? f.dual1 : f.dual2);

        RecordingHooks hooks;
        const int messages =
            f.isCode ? ConvertCodeTexts(form, hooks) : ConvertMaskTexts(form, hooks);

        const int expected = static_cast<int>(c.groups.size());
        EXPECT_EQ(hooks.formatErrors, expected);
        // The returned count is checked apart from the recorded one, since callers may rely on
        // either.
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(hooks.fields, std::vector<FormText>(c.groups.size(), read));
        EXPECT_EQ(hooks.groups, c.groups);
        EXPECT_EQ(hooks.pulls, 1);
        // A copy, so the field can be overwritten with its earlier content below. One comparison
        // of the whole struct then covers the BTR bytes and the other filter array.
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
    // The length decides between the two failures: one or two characters with a bad digit store
    // 0x00, while an empty or longer text leaves the byte alone.
    int byte;  // kKeep for untouched
    int messages;
};

void PrintTo(const BtrCase& c, std::ostream* os) {
    *os << c.name;
}

// Blanks are ordinary characters here, unlike in code and mask texts: "5 " is two characters with
// a bad second digit, not a lone 5. A single digit is the low one, so "A" gives 0x0A.
const BtrCase kBtrCases[] = {
    {"Zero", "0", 0x00, 0},
    {"OneLetter", "A", 0x0A, 0},
    {"LowerCase", "fa", 0xFA, 0},
    {"OneBlank", " ", 0x00, 1},
    {"TrailingBlank", "5 ", 0x00, 1},
    {"LeadingBlank", " 5", 0x00, 1},
    {"BadDigit", "G1", 0x00, 1},
    {"Tab", "\t1", 0x00, 1},
    // Two UTF-8 bytes: two characters, neither a digit.
    {"TwoByteCharacter", "\u00E9", 0x00, 1},
    {"Empty", "", kKeep, 1},
    {"ThreeCharacters", "1C5", kKeep, 1},
    {"BadAfterThird", "12G", kKeep, 1},
    // Three UTF-8 bytes.
    {"FullWidthOne", "\uFF11", kKeep, 1},
};

class BtrTextConversion : public ::testing::TestWithParam<BtrCase> {};

TEST_P(BtrTextConversion, EachOfTheFourBtrTexts) {
    const BtrCase& c = GetParam();
    std::string ConfigForm::*const texts[] = {&ConfigForm::m_btr0A, &ConfigForm::m_btr1A,
                                              &ConfigForm::m_btr0B, &ConfigForm::m_btr1B};
    // Only one text varies at a time and the others hold a valid "00", so any message must come
    // from the target.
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
        EXPECT_EQ(hooks.fields, std::vector<FormText>(c.messages, texts[target]));
        // A BTR text is one byte: its message is about the text as a whole.
        EXPECT_EQ(hooks.groups, std::vector<int>(c.messages, WHOLE_TEXT));
        EXPECT_EQ(hooks.pulls, 1);
        // Same order as texts, so that target indexes both.
        const std::uint8_t btrs[] = {form.m_portBytesA.btr0, form.m_portBytesA.btr1,
                                     form.m_portBytesB.btr0, form.m_portBytesB.btr1};
        const int expected = c.byte == kKeep ? kUntouched : c.byte;
        for (std::size_t i = 0; i < 4; ++i) {
            // The other three must have become 0x00 rather than kept the marker, which shows that
            // a bad text doesn't stop the conversion of its neighbours.
            EXPECT_EQ(btrs[i], i == target ? expected : 0x00) << "BTR text " << i;
        }
        // Code and mask bytes are not the BTR step's.
        ExpectField(form.m_portBytesA.code, {kKeep, kKeep, kKeep, kKeep});
        ExpectField(form.m_portBytesB.mask, {kKeep, kKeep, kKeep, kKeep});
    }
}

// The case name becomes the end of the test name, as in
// Texts/FilterTextConversion.CodeAndMaskFieldsOfBothPorts/Spaced1234. Names must therefore be
// unique within their table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, FilterTextConversion, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Texts, BtrTextConversion, ::testing::ValuesIn(kBtrCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren
