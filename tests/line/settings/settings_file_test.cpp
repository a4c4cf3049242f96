// The settings file: exact round trips, hand-written forms, refused files, comparisons.

#include "line/settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::line {
namespace {

// GoogleTest puts this at the end of the test's name, so names must be unique within a table and
// made of letters, digits and underscores only; otherwise the program stops before any test runs.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Failures name the row rather than dumping its bytes.
template <typename Row>
requires requires(const Row& row) {
    // The constraint keeps this overload away from types without a name, which it would otherwise
    // match and then fail to compile for.
    row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The gateway fresh from the factory, as `read` writes it.
const std::string kFactoryFile = R"({
  "format": "oskaren-settings",
  "formatVersion": 1,
  "direction": "both",
  "portA": {
    "baud": "500Kbps",
    "btr0": "00",
    "btr1": "1C",
    "frameFormat": "standard",
    "filterMode": "single",
    "code": "00 00 00 01",
    "mask": "FF FF FF FF",
    "receiveAll": true
  },
  "portB": {
    "baud": "250Kbps",
    "btr0": "01",
    "btr1": "1C",
    "frameFormat": "extended",
    "filterMode": "single",
    "code": "00 00 00 01",
    "mask": "FF FF FF FF",
    "receiveAll": true
  },
  "firmwareVersion": "0102",
  "hardwareVersion": "0A0B"
}
)";

// The factory file with the first occurrence of `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to,
                   const std::string& base = kFactoryFile) {
    // Only the first match changes, so a field that both ports have, such as receiveAll, is edited
    // in port A. To reach port B the text must be found nowhere earlier, as "250Kbps" is. Calls
    // nest through `base`, and the innermost edit is applied first.
    std::string text = base;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A text that is not found has already failed the check above; replacing at npos would throw,
    // so the base goes back unchanged.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// "x0": 0, "x1": 0, ... : count fields no settings file has.
std::string UnknownFields(int count) {
    // Each field ends in a comma and a blank, so the result must stand before another field. Added
    // to the eight fields of a port, 93 of them make 101 and break the cap of 100, while 92 make
    // exactly 100, pass it, and are then refused one by one as unknown.
    std::string fields;
    for (int i = 0; i < count; ++i) {
        fields += "\"x" + std::to_string(i) + "\": 0, ";
    }
    return fields;
}

// Port B in dual-filter mode, as a person would write it.
std::string PortBAsDual() {
    // The filter lines read the same in both ports. Only the match that runs on to
    // "firmwareVersion" singles out port B, so the searched text cannot be shortened.
    return Edited(
        "\"filterMode\": \"single\",\n    \"code\": \"00 00 00 01\",\n    \"mask\": "
        "\"FF FF FF FF\",\n    \"receiveAll\": true\n  },\n  \"firmwareVersion\"",
        "\"filterMode\": \"dual\",\n    \"code\": [\"12 34\", \"56 78\"],\n    "
        "\"mask\": [\"0F 0E\", \"0D 0C\"],\n    \"receiveAll\": true\n  },\n  "
        "\"firmwareVersion\"");
}

// Bytes that are not listed stay zero. The copy has no bound of its own, so a list must not be
// longer than the block's 40 bytes.
ParamBlock BlockOf(std::initializer_list<std::uint8_t> bytes) {
    ParamBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

struct BlockRow {
    std::string name;
    ParamBlock block;
};

ParamBlock Filled(std::uint8_t value) {
    ParamBlock block;
    block.fill(value);
    return block;
}

// Values no list of the window can show: direction 9, baud 200, frame 2, filter mode 5,
// receive-all 7; port B with filter mode 255 and baud 17.
const ParamBlock kOddValuesBlock = BlockOf(
    {0xA0, 0x00, 0x09, 0xC8, 0xAB, 0xCD, 0x02, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
     0x07, 0x11, 0x22, 0x33, 0x03, 0xFF, 0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0x10, 0x20, 0x30, 0xFE});

// Offsets in these blocks: the direction is byte 2, port A starts at 3 and port B at 17, and the
// versions fill 36 to 39. A port takes 14 bytes: baud, btr0, btr1, frame format, filter mode, four
// of code, four of mask, and receive-all. In the odd values, byte 3 is 0xC8, baud 200, and byte 17
// is 0x11, baud 17.
const BlockRow kBlocks[] = {
    {"factory", tools::DefaultGatewayBlock()},
    // Port A dual filter, port B single, versions 01 02 and 0A 0B.
    {"dual_filter",
     BlockOf({0xA0, 0x00, 0x01, 0x0C, 0x03, 0x1C, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78, 0x0F, 0x0E,
              0x0D, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF,
              0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x0A, 0x0B})},
    {"odd_values", kOddValuesBlock},
    {"all_zero", Filled(0x00)},
    {"all_ones", Filled(0xFF)},
};

class BlockRoundTrip : public ::testing::TestWithParam<BlockRow> {};

// Runs each block through unpack, format and parse, once with versions and once without, and then
// formats the parsed settings again. The second text must equal the first, so saving a file that
// was just loaded changes nothing in it.
TEST_P(BlockRoundTrip, BlockToFileToBlockGivesThePackedBlockAndTheSameFile) {
    const GatewaySettings read = UnpackParamBlock(GetParam().block);
    for (const bool withVersions : {true, false}) {
        SCOPED_TRACE(withVersions ? "with versions" : "without versions");
        const std::string text = FormatSettingsFile(read, withVersions);
        FileProblem problem;
        const std::optional<SettingsFile> file = ParseSettingsFile(text, &problem);
        ASSERT_TRUE(file.has_value()) << problem.where << ": " << problem.what << "\n" << text;
        // Packed blocks are compared, not the raw input. Without versions the two settings may
        // differ in their version fields, and what would be sent must still be the same.
        EXPECT_EQ(PackParamBlock(file->settings), PackParamBlock(read));
        EXPECT_EQ(file->hasVersions, withVersions);
        if (withVersions) {
            EXPECT_EQ(file->settings, read);
        }
        EXPECT_EQ(FormatSettingsFile(file->settings, withVersions), text);
        // The comparison covers key order too, because ordered_json keeps its members in sequence.
        EXPECT_EQ(SettingsToJson(read, withVersions), nlohmann::ordered_json::parse(text));
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, BlockRoundTrip, ::testing::ValuesIn(kBlocks),
                         RowName<BlockRow>);

// The whole text is compared, so indentation, key order and the final line break are part of the
// format.
TEST(FormatSettingsFile, FactoryBlockGivesTheDocumentedShape) {
    EXPECT_EQ(FormatSettingsFile(UnpackParamBlock(tools::DefaultGatewayBlock()), true),
              kFactoryFile);
}

// A byte with no name is written as its number, so that reading the file gives the same byte back.
// Filter mode 5 takes the two-text form just as dual does: code 01 02 03 04 becomes "01 02" and
// "03 04".
TEST(FormatSettingsFile, ValuesWithoutANameStayNumbersAndDualModesWriteTwoTexts) {
    const std::string text = FormatSettingsFile(UnpackParamBlock(kOddValuesBlock), false);
    for (const char* expected :
         {"\"direction\": 9,", "\"baud\": 200,", "\"frameFormat\": 2,", "\"filterMode\": 5,",
          "\"code\": [\n      \"01 02\",\n      \"03 04\"\n    ],", "\"receiveAll\": 7\n",
          "\"baud\": 17,", "\"filterMode\": 255,", "\"receiveAll\": 254\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(text.find("firmwareVersion"), std::string::npos) << "no versions asked for";
}

// Forms a person may type that the program would write differently; each gives these bytes.
struct HandRow {
    std::string name;
    std::string text;
    GatewaySettings expected;
};

GatewaySettings Factory() {
    return UnpackParamBlock(tools::DefaultGatewayBlock());
}

// The change is a plain function pointer, so the lambdas in the tables can capture nothing. They
// start from the factory settings and set only what the edited text changes; all else must come
// through untouched, versions included.
GatewaySettings FactoryWith(void (*change)(GatewaySettings&)) {
    GatewaySettings settings = Factory();
    change(settings);
    return settings;
}

// Meant for text with bare line feeds; one that already follows a carriage return would get a
// second.
std::string WindowsLineEnds(const std::string& text) {
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return crlf;
}

// This table, like the one of refused files, is built at start-up from kFactoryFile, so that text
// must stay above both: objects in one file are initialised from top to bottom. The last row cuts
// the factory text between its opening brace and the comma before "firmwareVersion", and puts both
// versions in front of that piece.
const HandRow kHandRows[] = {
    {"lower_case_and_one_digit_groups", Edited("\"00 00 00 01\"", "\"a 0b c0 d\""),
     FactoryWith([](GatewaySettings& s) {
         // Each group is one byte, whatever its case, and a single digit is the low half: "a 0b c0
         // d" gives 0A 0B C0 0D.
         s.portA.bytes.code = {0x0A, 0x0B, 0xC0, 0x0D};
     })},
    {"leading_trailing_and_repeated_blanks", Edited("\"FF FF FF FF\"", "\"  fe   FD FC  1 \""),
     FactoryWith([](GatewaySettings& s) {
         s.portA.bytes.mask = {0xFE, 0xFD, 0xFC, 0x01};
     })},
    {"btr_of_one_digit", Edited("\"btr1\": \"1C\"", "\"btr1\": \" f\""),
     FactoryWith([](GatewaySettings& s) { s.portA.bytes.btr1 = 0x0F; })},
    {"named_values_as_numbers",
     Edited("\"direction\": \"both\"", "\"direction\": 2",
            Edited("\"baud\": \"500Kbps\"", "\"baud\": 16",
                   Edited("\"receiveAll\": true", "\"receiveAll\": 0"))),
     FactoryWith([](GatewaySettings& s) {
         s.direction = DIR_B_TO_A;
         s.portA.baudIndex = 16;
         // What the file calls receiveAll is noFilter in the settings, where 0 stands for false.
         s.portA.noFilter = 0;
     })},
    // JSON does not tell 16 from 16.0.
    {"whole_numbers_written_with_a_fraction",
     Edited("\"baud\": \"500Kbps\"", "\"baud\": 16.0",
            Edited("\"receiveAll\": true", "\"receiveAll\": 0e0",
                   Edited("\"formatVersion\": 1", "\"formatVersion\": 1.0"))),
     FactoryWith([](GatewaySettings& s) {
         s.portA.baudIndex = 16;
         s.portA.noFilter = 0;
     })},
    {"names_of_the_window_lists",
     Edited("\"direction\": \"both\"", "\"direction\": \"a-to-b\"",
            Edited("\"baud\": \"500Kbps\"", "\"baud\": \"custom\"",
                   Edited("\"frameFormat\": \"standard\"", "\"frameFormat\": \"extended\""))),
     FactoryWith([](GatewaySettings& s) {
         s.direction = DIR_A_TO_B;
         s.portA.baudIndex = 16;
         s.portA.frameFormat = FRAME_EXTENDED;
     })},
    {"dual_filter_texts", PortBAsDual(), FactoryWith([](GatewaySettings& s) {
         s.portB.filterMode = FILTER_DUAL;
         // The two texts fill the same four bytes in sequence, "12 34" the first pair and "56 78"
         // the second. The filter mode changes only how the bytes are written, not where they are
         // kept.
         s.portB.bytes.code = {0x12, 0x34, 0x56, 0x78};
         s.portB.bytes.mask = {0x0F, 0x0E, 0x0D, 0x0C};
     })},
    {"byte_order_mark_and_windows_line_ends", "\xEF\xBB\xBF" + WindowsLineEnds(kFactoryFile),
     Factory()},
    {"lower_case_versions_and_any_key_order",
     "{\"hardwareVersion\": \"0a0b\", \"firmwareVersion\": \"0102\"," +
         kFactoryFile.substr(1, kFactoryFile.find(",\n  \"firmwareVersion\"") - 1) + "}",
     Factory()},
};

class HandWritten : public ::testing::TestWithParam<HandRow> {};

// Every row keeps both version fields of the factory file, in one spelling or another, so
// hasVersions must be true for all of them.
TEST_P(HandWritten, GivesTheBytesMeant) {
    FileProblem problem;
    const std::optional<SettingsFile> file = ParseSettingsFile(GetParam().text, &problem);
    ASSERT_TRUE(file.has_value()) << problem.where << ": " << problem.what;
    EXPECT_EQ(file->settings, GetParam().expected);
    EXPECT_TRUE(file->hasVersions);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, HandWritten, ::testing::ValuesIn(kHandRows),
                         RowName<HandRow>);

// Zero versions alone do not tell a file without versions from one that records 0000; hasVersions
// does. The call also shows that a caller who wants no report may pass a null pointer.
TEST(ParseSettingsFile, FileWithoutVersionsHoldsZeroVersions) {
    const std::string text = FormatSettingsFile(Factory(), false);
    const std::optional<SettingsFile> file = ParseSettingsFile(text, nullptr);
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->hasVersions);
    EXPECT_EQ(file->settings.fwVersion, (std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(file->settings.hwVersion, (std::array<std::uint8_t, 2>{}));
}

struct BadRow {
    std::string name;
    std::string text;
    // Compared whole. A place is a path such as portA.extra[1].a, a line and column for a syntax
    // error, or "the file". A key that is not a plain word is quoted within the path, as in
    // portA."bit rate".
    std::string where;
    // Looked for anywhere in the message, so a row gives only the part that matters to it.
    std::string whatFragment;
};

const std::string kFourGroups =
    "expected four groups of one or two hex digits separated by blanks, such as \"00 00 00 01\"";

// Columns count characters, not bytes: the two-byte "é" takes one column, so the x after it is at
// 16. A byte order mark takes none. For a number that overflows, the column is that of its last
// digit: 1e999 starts at 13 and is reported at 17. For nesting, the place is the eighth container,
// in which a ninth opens: seven "[0]" for bare brackets, but five below portA.code, where the
// document and the port are the first two levels.
const BadRow kBadRows[] = {
    // Syntax, with the position of the offending character.
    {"empty", "", "line 1, column 1", "unexpected end of input"},
    {"trailing_comma", Edited("\"0A0B\"\n", "\"0A0B\",\n"), "line 27, column 1",
     "expected string literal"},
    {"cut_short", kFactoryFile.substr(0, kFactoryFile.find("\"baud\"")), "line 6, column 5",
     "unexpected end of input"},
    {"column_counts_characters", "{\"format\": \"é\" x}", "line 1, column 16", "syntax error"},
    {"after_a_byte_order_mark", "\xEF\xBB\xBF{x", "line 1, column 2", "syntax error"},
    {"windows_line_ends", "{\r\n  \"format\": x", "line 2, column 13", "syntax error"},
    {"ill_formed_utf8", "{\"format\": \"\xC3\x28\"}", "line 1, column 14", "ill-formed UTF-8"},
    {"comment", Edited("{\n", "{\n  // backup\n"), "line 2, column 3", "syntax error"},
    // Whatever follows the document is refused, also behind a NUL byte, which the parser would
    // take for the end.
    {"garbage_after_the_document", kFactoryFile + "garbage", "line 28, column 1",
     "expected end of input"},
    {"nul_and_garbage_after_the_document", kFactoryFile + std::string("\0garbage", 8),
     "line 28, column 1", "expected end of input"},
    {"nul_after_the_document", kFactoryFile + "  " + std::string(1, '\0'), "line 28, column 3",
     "expected end of input"},
    // The document and its format.
    {"not_an_object", "[1, 2]", "the file", "expected an object with the fields format,"},
    {"other_format", Edited("oskaren-settings", "other"), "format",
     "expected \"oskaren-settings\", not \"other\""},
    {"newer_format_version", Edited("\"formatVersion\": 1", "\"formatVersion\": 2"),
     "formatVersion", "expected 1"},
    {"format_missing", Edited("\"format\": \"oskaren-settings\",\n", ""), "format",
     "missing; expected \"oskaren-settings\""},
    // Bounds that hold before any value is looked at: each open container keeps its path, so a
    // file of a million "[" once cost memory with the square of its depth.
    {"nested_past_the_cap", Edited("\"00 00 00 01\"", "[[[[[[[\"00\"]]]]]]]"),
     "portA.code[0][0][0][0][0]", "nests deeper than a settings file does"},
    {"a_million_brackets", std::string(SETTINGS_FILE_MAX_BYTES, '['), "[0][0][0][0][0][0][0]",
     "8 levels deep at most"},
    {"one_byte_past_the_cap", std::string(SETTINGS_FILE_MAX_BYTES - 1, ' ') + "{}", "the file",
     "larger than 1 MiB"},
    // An object the parser would fill key by key, each checked against all before it.
    {"wider_than_the_cap", Edited("\"baud\"", UnknownFields(93) + "\"baud\""), "portA",
     "has more than 100 fields; a settings file's objects have at most 8"},
    {"as_wide_as_the_cap", Edited("\"baud\"", UnknownFields(92) + "\"baud\""), "portA.x0",
     "unknown field"},
    // Fields unknown, missing, given twice.
    {"unknown_top_field", Edited("\"direction\"", "\"speed\": 1,\n  \"direction\""), "speed",
     "unknown field; allowed here: format, formatVersion, direction, portA, portB"},
    {"unknown_port_field", Edited("\"baud\"", "\"bitrate\": 5, \"baud\""), "portA.bitrate",
     "allowed here: baud, btr0, btr1, frameFormat, filterMode, code, mask, receiveAll"},
    {"empty_key", Edited("\"direction\"", "\"\": 1,\n  \"direction\""), "\"\"", "unknown field"},
    {"key_with_a_blank", Edited("\"baud\"", "\"bit rate\": 5, \"baud\""), "portA.\"bit rate\"",
     "unknown field"},
    {"duplicate_key_with_a_line_break", Edited("\"baud\"", "\"a\\nb\": 5, \"a\\nb\": 5, \"baud\""),
     "portA.\"a\\nb\"", "more than once"},
    {"missing_port_field", Edited("\"btr1\": \"1C\",\n", ""), "portA.btr1",
     "missing; expected one group of one or two hex digits"},
    {"missing_port_b",
     kFactoryFile.substr(0, kFactoryFile.find(",\n  \"portB\"")) + ",\n" +
         kFactoryFile.substr(kFactoryFile.find("  \"firmwareVersion\"")),
     "portB", "missing; expected an object with the fields baud,"},
    {"duplicate_key", Edited("\"btr0\": \"00\",", "\"btr0\": \"00\", \"btr0\": \"01\","),
     "portA.btr0", "more than once"},
    {"duplicate_inside_an_array",
     Edited("\"portA\": {", "\"portA\": {\"extra\": [1, {\"a\": 1, \"a\": 2}],"),
     "portA.extra[1].a", "more than once"},
    // Wrong types.
    {"port_not_an_object",
     Edited("\"portA\": {", "\"portA\": [{", Edited("  },\n  \"portB\"", "  }],\n  \"portB\"")),
     "portA",
     "expected an object with the fields baud, btr0, btr1, frameFormat, filterMode, code, "
     "mask, receiveAll, not an array"},
    {"direction_true", Edited("\"direction\": \"both\"", "\"direction\": true"), "direction",
     "expected \"both\", \"a-to-b\", \"b-to-a\" or a whole number 0 to 255, not true or false"},
    {"btr_as_number", Edited("\"btr0\": \"00\"", "\"btr0\": 0"), "portA.btr0",
     "expected one group of one or two hex digits, such as \"1C\", not a number"},
    {"receive_all_as_text", Edited("\"receiveAll\": true", "\"receiveAll\": \"yes\""),
     "portA.receiveAll", "expected true, false or a whole number 0 to 255, not a text"},
    {"fraction", Edited("\"receiveAll\": true", "\"receiveAll\": 1.5"), "portA.receiveAll",
     "1.5 is not a whole number"},
    {"version_as_number", Edited("\"0102\"", "102"), "firmwareVersion",
     "expected four hex digits, such as \"0102\", not a number"},
    // Out of range and unknown names.
    {"direction_256", Edited("\"direction\": \"both\"", "\"direction\": 256"), "direction",
     "256 is out of range; allowed: \"both\", \"a-to-b\", \"b-to-a\" or a whole number 0 to 255"},
    {"negative", Edited("\"baud\": \"250Kbps\"", "\"baud\": -1"), "portB.baud",
     "-1 is out of range"},
    {"above_a_byte_with_a_fraction", Edited("\"baud\": \"250Kbps\"", "\"baud\": 256.0"),
     "portB.baud", "256.0 is out of range"},
    {"largest_whole_number", Edited("\"baud\": \"250Kbps\"", "\"baud\": 18446744073709551615"),
     "portB.baud", "18446744073709551615 is out of range"},
    {"huge_number", Edited("\"baud\": \"250Kbps\"", "\"baud\": 1e999"), "line 16, column 17",
     "number overflow"},
    {"unknown_baud_name", Edited("\"baud\": \"250Kbps\"", "\"baud\": \"250kbps\""), "portB.baud",
     "unknown name \"250kbps\"; allowed: \"blank\", \"5Kbps\", \"10Kbps\", \"20Kbps\", "
     "\"40Kbps\", \"50Kbps\", \"80Kbps\", \"100Kbps\", \"125Kbps\", \"200Kbps\", \"250Kbps\", "
     "\"400Kbps\", \"500Kbps\", \"666Kbps\", \"800Kbps\", \"1000Kbps\", \"custom\" or a whole "
     "number 0 to 255"},
    {"unknown_frame_name", Edited("\"extended\"", "\"ext\""), "portB.frameFormat",
     "allowed: \"standard\", \"extended\" or"},
    {"unknown_filter_name", Edited("\"single\"", "\"both\""), "portA.filterMode",
     "allowed: \"single\", \"dual\" or"},
    // Malformed hex.
    {"three_groups", Edited("\"00 00 00 01\"", "\"00 00 01\""), "portA.code",
     kFourGroups + ", not \"00 00 01\""},
    {"five_groups", Edited("\"FF FF FF FF\"", "\"FF FF FF FF 0\""), "portA.mask", kFourGroups},
    {"group_of_three_digits", Edited("\"00 00 00 01\"", "\"00 00 00 001\""), "portA.code",
     kFourGroups},
    {"not_a_digit", Edited("\"00 00 00 01\"", "\"00 00 0G 01\""), "portA.code", kFourGroups},
    {"tab_between_groups", Edited("\"00 00 00 01\"", "\"00\\t00 00 01\""), "portA.code",
     kFourGroups},
    {"empty_btr", Edited("\"btr1\": \"1C\"", "\"btr1\": \"\""), "portA.btr1",
     "expected one group of one or two hex digits, such as \"1C\", not \"\""},
    {"btr_of_two_groups", Edited("\"btr1\": \"1C\"", "\"btr1\": \"1 C\""), "portA.btr1",
     "not \"1 C\""},
    {"short_version", Edited("\"0A0B\"", "\"A0B\""), "hardwareVersion", "four hex digits"},
    {"version_with_blank", Edited("\"0102\"", "\"01 02\""), "firmwareVersion", "four hex digits"},
    {"one_version_only", Edited(",\n  \"hardwareVersion\": \"0A0B\"", ""), "hardwareVersion",
     "both or neither"},
    // The form of code and mask against the filter mode.
    {"single_mode_with_two_texts", Edited("\"00 00 00 01\"", "[\"00 00\", \"00 01\"]"),
     "portA.code", "filter mode \"single\" takes one text of four groups"},
    {"dual_mode_with_one_text", Edited("\"filterMode\": \"single\"", "\"filterMode\": \"dual\""),
     "portA.code",
     "filter mode \"dual\" takes an array of two texts of two groups of one or two hex digits "
     "each, such as [\"00 00\", \"00 01\"], not one text"},
    {"mode_five_with_one_text", Edited("\"filterMode\": \"single\"", "\"filterMode\": 5"),
     "portA.code", "filter mode 5 takes an array of two texts"},
    {"dual_mode_with_three_texts",
     Edited("\"12 34\", \"56 78\"", "\"12\", \"34\", \"56\"", PortBAsDual()), "portB.code",
     "not 3 items"},
    {"dual_text_of_four_groups", Edited("\"0D 0C\"", "\"0D 0C 0B 0A\"", PortBAsDual()),
     "portB.mask[1]",
     "expected two groups of one or two hex digits separated by blanks, such as \"00 01\""},
    {"dual_mode_with_an_object", Edited("[\"0F 0E\", \"0D 0C\"]", "{}", PortBAsDual()),
     "portB.mask", "not an object"},
};

class BadFile : public ::testing::TestWithParam<BadRow> {};

// The size cap is checked at its edge: a text of exactly SETTINGS_FILE_MAX_BYTES brackets gets as
// far as the nesting rule, while one byte more is refused for its size, though it ends in a
// complete object.
TEST_P(BadFile, IsRefusedWithItsPlaceAndWhatIsAllowed) {
    FileProblem problem;
    EXPECT_FALSE(ParseSettingsFile(GetParam().text, &problem).has_value()) << GetParam().text;
    EXPECT_EQ(problem.where, GetParam().where);
    EXPECT_NE(problem.what.find(GetParam().whatFragment), std::string::npos) << problem.what;
    // Problems go into JSON output as they are.
    EXPECT_NO_THROW(nlohmann::json(problem.what).dump());
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, BadFile, ::testing::ValuesIn(kBadRows), RowName<BadRow>);

// A syntax error gives the parser's own words whole, and nothing of the lead it puts before
// them: a parser that led otherwise would show here rather than in a user's report.
TEST(ParseSettingsFile, SyntaxErrorsGiveTheParsersWordsAlone) {
    const struct {
        const char* text;
        const char* where;
        const char* what;
    } cases[] = {
        {"", "line 1, column 1",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
        {"{\n\"a\": 1,\n}", "line 3, column 1",
         "syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"{\"a\":\n\n", "line 3, column 1",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FileProblem problem;
        EXPECT_FALSE(ParseSettingsFile(c.text, &problem).has_value());
        EXPECT_EQ(problem.where, c.where);
        EXPECT_EQ(problem.what, c.what);
    }
}

// Both edits make port A wrong, and the pointer form of the parser reports a single problem, so
// the test settles which of the two a caller gets to see.
TEST(ParseSettingsFile, ReportsTheFirstProblemInFieldOrder) {
    // Port A's frame format comes before its code in the file's order of fields.
    const std::string text =
        Edited("\"00 00 00 01\"", "\"x\"", Edited("\"standard\"", "\"normal\""));
    FileProblem problem;
    ASSERT_FALSE(ParseSettingsFile(text, &problem).has_value());
    EXPECT_EQ(problem.where, "portA.frameFormat");
}

// A wide file is refused with its first problems in file order and a count of the rest, so that
// neither the report nor the time it takes grows with the width.
TEST(ParseSettingsFile, ManyProblemsAreCountedPastTheFirstTwenty) {
    const std::string file = FormatSettingsFile(GatewaySettings{}, false);
    // The 90 unknown fields and the file's own five make 95, which stays below the cap of 100. A
    // few more and the object would be refused for its width, with one problem instead of a list.
    const std::string text = "{" + UnknownFields(90) + file.substr(1);
    std::vector<FileProblem> problems;
    ASSERT_FALSE(ParseSettingsFile(text, problems).has_value());
    // Twenty problems and one closing entry that counts the rest: 90 - 20 = 70. The size is
    // asserted first because the loop below indexes into the list.
    ASSERT_EQ(problems.size(), 21u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(problems[i].where, "x" + std::to_string(i));
    }
    // The closing entry stands for many places, so its own is empty; code that prints a place has
    // to allow for that.
    EXPECT_EQ(problems.back().where, "");
    EXPECT_EQ(problems.back().what, "and 70 more problems");
}

using Row = std::vector<std::string>;

// Values are dumped as JSON, so a text keeps its quotes and cannot pass for a number: "both"
// appears quoted, 7 does not.
std::vector<Row> Rows(const std::vector<FieldDifference>& differences) {
    std::vector<Row> rows;
    for (const FieldDifference& d : differences) {
        rows.push_back({d.field, d.left.dump(), d.right.dump()});
    }
    return rows;
}

struct CompareRow {
    std::string name;
    void (*change)(GatewaySettings&);
    std::vector<Row> expected;
};

const CompareRow kCompareRows[] = {
    {"same", [](GatewaySettings&) {}, {}},
    {"versions_are_never_compared",
     [](GatewaySettings& s) {
         // Two settings that differ only in their versions must count as the same, so the expected
         // list is empty.
         s.fwVersion = {9, 9};
         s.hwVersion = {8, 8};
     },
     {}},
    {"port_b_baud",
     [](GatewaySettings& s) {
         s.portB.baudIndex = 12;
         // The baud and the btr bytes are separate fields, so changing the rate gives two
         // differences. btr1 is 1C at both rates and is not listed.
         s.portB.bytes.btr0 = 0x00;
     },
     {{"portB.baud", "\"250Kbps\"", "\"500Kbps\""}, {"portB.btr0", "\"01\"", "\"00\""}}},
    {"every_field_in_file_order",
     [](GatewaySettings& s) {
         s.direction = 7;
         // In order: baud, then btr0, btr1, code and mask, then frame format, filter mode and
         // receive-all. Because the filter mode changes too, each side shows its code in its own
         // form, one text on the left and two on the right.
         s.portA = {16, {0xAA, 0xBB, {1, 2, 3, 4}, {5, 6, 7, 8}}, 1, 1, 0};
         s.portB.noFilter = 0;
     },
     {{"direction", "\"both\"", "7"},
      {"portA.baud", "\"500Kbps\"", "\"custom\""},
      {"portA.btr0", "\"00\"", "\"AA\""},
      {"portA.btr1", "\"1C\"", "\"BB\""},
      {"portA.frameFormat", "\"standard\"", "\"extended\""},
      {"portA.filterMode", "\"single\"", "\"dual\""},
      {"portA.code", "\"00 00 00 01\"", "[\"01 02\",\"03 04\"]"},
      {"portA.mask", "\"FF FF FF FF\"", "[\"05 06\",\"07 08\"]"},
      {"portA.receiveAll", "true", "false"},
      {"portB.receiveAll", "true", "false"}}},
    // The same bytes shown in the other filter form are not a difference of their own.
    {"filter_mode_alone",
     [](GatewaySettings& s) { s.portA.filterMode = 5; },
     {{"portA.filterMode", "\"single\"", "5"}}},
};

class Compare : public ::testing::TestWithParam<CompareRow> {};

// The left side is the unchanged factory settings in each row, so the first value of a difference
// is the factory's and the second the changed one.
TEST_P(Compare, ListsTheFieldsThatDiffer) {
    const GatewaySettings left = Factory();
    GatewaySettings right = left;
    GetParam().change(right);
    EXPECT_EQ(Rows(CompareSettings(left, right)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, Compare, ::testing::ValuesIn(kCompareRows),
                         RowName<CompareRow>);

// The page and the schema beside the code describe the same file as the code reads and writes.
class Documentation : public ::testing::Test {
protected:
    static std::string Read(const std::string& name) {
        // Opened as binary so that no line ends are translated: an example from the page is
        // compared with the written file byte for byte.
        std::ifstream in(std::string(OSKAREN_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The text between the fences is kept with its last line break, which a written file ends in
    // too. The search goes on from the start of the example just taken, and only a fence marked
    // json and followed directly by a line feed opens one.
    static std::vector<std::string> JsonExamples(const std::string& page) {
        std::vector<std::string> examples;
        const std::string open = "```json\n";
        for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
            at += open.size();
            const std::size_t end = page.find("```", at);
            examples.push_back(page.substr(at, end - at));
        }
        return examples;
    }

    // Read anew for each test of the fixture. If the file is missing, the text is empty and
    // parsing it throws in the constructor, before the test's body runs.
    const nlohmann::json m_schema = nlohmann::json::parse(Read("settings-file.schema.json"));
    // Refers into m_schema, so the result must not outlive the fixture.
    const nlohmann::json& Defs() const { return m_schema.at("$defs"); }
};

TEST_F(Documentation, ExamplesOfThePageAreAcceptedAndTheFirstIsWhatAReadWrites) {
    const std::vector<std::string> examples = JsonExamples(Read("settings-file.md"));
    // Asserted rather than expected, because the next line takes the first example and an empty
    // list has none.
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0], FormatSettingsFile(Factory(), true));
    for (const std::string& example : examples) {
        FileProblem problem;
        EXPECT_TRUE(ParseSettingsFile(example, &problem).has_value())
            << problem.where << ": " << problem.what << "\n"
            << example;
    }
}

// Each named field of the schema lists exactly the names the program writes for bytes 0 to 255.
TEST_F(Documentation, SchemaListsTheNamesTheProgramWrites) {
    // Ties a field's part of the schema to a function that sets the same field, so that one loop
    // can try them all. The port fields are tried through port A.
    struct Field {
        const char* name;
        nlohmann::json schema;
        void (*set)(GatewaySettings&, std::uint8_t);
    };
    const nlohmann::json& port = Defs().at("port").at("properties");
    const Field fields[] = {
        {"direction", m_schema.at("properties").at("direction"),
         [](GatewaySettings& s, std::uint8_t v) { s.direction = v; }},
        {"baud", port.at("baud"),
         [](GatewaySettings& s, std::uint8_t v) { s.portA.baudIndex = v; }},
        {"frameFormat", port.at("frameFormat"),
         [](GatewaySettings& s, std::uint8_t v) { s.portA.frameFormat = v; }},
        {"filterMode", port.at("filterMode"),
         [](GatewaySettings& s, std::uint8_t v) { s.portA.filterMode = v; }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::vector<std::string> written;
        // An int, because a std::uint8_t would wrap from 255 to 0 and the loop would never end.
        for (int value = 0; value <= 0xFF; ++value) {
            GatewaySettings settings = Factory();
            field.set(settings, static_cast<std::uint8_t>(value));
            const nlohmann::ordered_json document = SettingsToJson(settings, false);
            // The direction sits at the top of the document and the other fields inside portA.
            // `shown` refers into `document`, which therefore has to be a named variable and not a
            // temporary.
            const nlohmann::ordered_json& shown = field.name == std::string("direction")
                                                      ? document.at("direction")
                                                      : document.at("portA").at(field.name);
            if (shown.is_string()) {
                written.push_back(shown.get<std::string>());
            } else {
                // A value without a name must appear as its own number, not merely as some number.
                EXPECT_EQ(shown, value);
            }
        }
        // Names are gathered in ascending order of their bytes, and the schema must list them in
        // that order, without gaps or repeats: for baud, "500Kbps" from 12 comes before "custom"
        // from 16.
        EXPECT_EQ(field.schema.at("anyOf").at(0).at("enum").get<std::vector<std::string>>(),
                  written);
    }
}

// The schema's patterns for hex texts accept exactly the texts the program accepts.
TEST_F(Documentation, SchemaPatternsAgreeWithTheReader) {
    // Names a pattern of the schema and builds a file with a given text where that pattern
    // applies. The text comes with its quotes, so each function replaces or supplies a whole JSON
    // value.
    struct Place {
        const char* def;
        std::string (*file)(const std::string& quoted);
    };
    const Place places[] = {
        {"hexByte",
         [](const std::string& q) { return Edited("\"btr1\": \"1C\"", "\"btr1\": " + q); }},
        {"hexFourBytes", [](const std::string& q) { return Edited("\"00 00 00 01\"", q); }},
        {"hexTwoBytes", [](const std::string& q) { return Edited("\"12 34\"", q, PortBAsDual()); }},
        {"version", [](const std::string& q) { return Edited("\"0102\"", q); }},
    };
    // Each text is tried in every place, so one that is right in one place is a refusal in
    // another: "1 C" is two groups for hexTwoBytes and one too many for hexByte.
    const char* texts[] = {"",
                           "1",
                           "1C",
                           " 1c ",
                           "1 C",
                           "001",
                           "0G",
                           "00 01",
                           " 0  1 ",
                           "00  01 ",
                           "0 1 2",
                           "0A0B",
                           "0a0b",
                           "0A 0B",
                           "A0B",
                           "00 00 01",
                           "00 00 00 01",
                           "a b c d",
                           " 00 00 00 1 ",
                           "00 00 00 01 0",
                           "00\t01",
                           "00 00 00\t01",
                           "é",
                           "0102 ",
                           "FF FF FF FFF",
                           "1C\n",
                           "00 01\n",
                           "0102\n"};
    for (const Place& place : places) {
        const std::regex pattern(Defs().at(place.def).at("pattern").get<std::string>());
        // A text fits the schema only if the first pattern is found in it and this second one is
        // not, so both are needed to match what the parser accepts.
        const std::regex refused(Defs().at(place.def).at("not").at("pattern").get<std::string>());
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(place.def) + " «" + text + "»");
            // Dumping the text as JSON quotes and escapes it, so a tab arrives as a valid "\t" and
            // the file is judged by its hex, not refused for its syntax.
            const bool accepted =
                ParseSettingsFile(place.file(nlohmann::json(text).dump()), nullptr).has_value();
            // A search rather than a full match, because a pattern in JSON Schema is not anchored
            // unless it says so itself.
            EXPECT_EQ(accepted,
                      std::regex_search(text, pattern) && !std::regex_search(text, refused));
        }
    }
}

}  // namespace
}  // namespace oskaren::line
