/*
 * Turns argument lists into GatewayCommandLine values and checks them against two tables, one of
 * accepted lines and one of refused ones. An accepted row compares the whole parsed result, so an
 * option that disturbs another field fails as well. A refused row must give no result and an error
 * that mentions the right thing. The remaining tests hold the usage text against a list of options
 * and the manual page, and the version text against the project's version.
 */
#include "tools/virtual_gateway/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace oskaren::tools {
namespace {

// Names each test after its row in both tables. GoogleTest wants these names unique and made of
// letters, digits and underscores, which is why the rows are called "Port_7" or "SelfTest_AA_0".
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Gives the default command line with one change applied, so a row states only what differs from
// the defaults. The parameter is a plain function pointer: the rows' lambdas capture nothing and
// convert to it, their auto becoming GatewayCommandLine.
GatewayCommandLine With(void (*change)(GatewayCommandLine&)) {
    GatewayCommandLine line;
    change(line);
    return line;
}

struct GoodCase {
    const char* name;
    // The arguments alone, without the program's name in front.
    std::vector<std::string> args;
    GatewayCommandLine expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const GoodCase& row, std::ostream* os) {
    *os << row.name;
}

class GoodCommandLineTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLineTest, GivesTheOptions) {
    std::string error;
    // A refused line gives an empty optional and puts the reason in error, so the next assertion
    // can show why a good row was turned down.
    const std::optional<GatewayCommandLine> line = ParseCommandLine(GetParam().args, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line, GetParam().expected);
}

// Values are taken both as the next word and after "=", as in "--port 7" and "--port=99". A row
// that expects {} must come out as the defaults: no arguments at all does, and so does naming all
// four request kinds for --faults-on. When an option is repeated the last one counts, so ports 2
// and 3 give 3.
INSTANTIATE_TEST_SUITE_P(
    Args, GoodCommandLineTest,
    ::testing::Values(
        GoodCase{"Nothing", {}, {}},
        GoodCase{"Port_7", {"--port", "7"}, With([](auto& l) { l.port = 7; })},
        GoodCase{"PortEquals99", {"--port=99"}, With([](auto& l) { l.port = 99; })},
        GoodCase{"RuntimeDir", {"--runtime-dir", "/tmp/x"}, With([](auto& l) {
                     l.runtimeDir = "/tmp/x";
                 })},
        GoodCase{"Log", {"--log=/tmp/g.log"}, With([](auto& l) { l.logFile = "/tmp/g.log"; })},
        GoodCase{"Silent", {"--silent"}, With([](auto& l) { l.options.silent = true; })},
        GoodCase{"Delay_250", {"--delay", "250"}, With([](auto& l) { l.options.delayMs = 250; })},
        GoodCase{
            "WrongAck", {"--wrong-ack"}, With([](auto& l) { l.options.ackReply = {WRONG_ACK}; })},
        GoodCase{"StoreAltered", {"--store-altered"}, With([](auto& l) {
                     l.options.storeAltered = true;
                 })},
        GoodCase{"Ack_aa_AA", {"--ack", "aa,AA"}, With([](auto& l) {
                     // Hex digits are read in either case, so "aa,AA" is the same byte twice.
                     l.options.ackReply = {0xAA, 0xAA};
                 })},
        GoodCase{"ReadLength_0", {"--read-length", "0"}, With([](auto& l) {
                     // Zero is a length like any other and must not be taken for a missing value.
                     l.options.readLength = 0;
                 })},
        GoodCase{"ReadLength_80", {"--read-length=80"}, With([](auto& l) {
                     // The longest length accepted; 81 is among the refused rows.
                     l.options.readLength = 80;
                 })},
        GoodCase{"SelfTest_AA_0", {"--self-test", "AA,0"}, With([](auto& l) {
                     // One digit is enough for a byte: "0" gives 0x00.
                     l.options.selfTestReply = {0xAA, 0x00};
                 })},
        GoodCase{"SelfTest_55", {"--self-test", "55"}, With([](auto& l) {
                     l.options.selfTestReply = {0x55};
                 })},
        GoodCase{"SelfTest_AA_AA_AA", {"--self-test", "AA,AA,AA"}, With([](auto& l) {
                     // Three bytes are the most a reply may have; four are refused below.
                     l.options.selfTestReply = {0xAA, 0xAA, 0xAA};
                 })},
        GoodCase{"FaultsOn_read", {"--faults-on", "read"}, With([](auto& l) {
                     l.options.faultsOn = {RequestKind::ReadParams};
                 })},
        GoodCase{"FaultsOnEquals_selftest_write_selftest",
                 {"--faults-on=self-test,write,self-test"},
                 With([](auto& l) {
                     // A kind named twice counts once, so these three words leave two kinds.
                     l.options.faultsOn = {RequestKind::SelfTest, RequestKind::WriteParams};
                 })},
        GoodCase{"FaultsOn_probe_selftest_read_write",
                 {"--faults-on", "probe,self-test,read,write"},
                 {}},
        GoodCase{"Help", {"--help"}, With([](auto& l) { l.help = true; })},
        GoodCase{"ShortHelp", {"-h"}, With([](auto& l) { l.help = true; })},
        GoodCase{"Version", {"--version"}, With([](auto& l) { l.version = true; })},
        GoodCase{"Units_20_Present_Absent_Faulty",
                 {"--units", "20", "--present=1500", "--absent", "300", "--faulty-units", "7,3"},
                 With([](auto& l) {
                     // In the order units, present, absent, faulty units. The faulty units are
                     // given as 7,3 and still equal {3, 7}, so the order on the command line
                     // doesn't matter.
                     l.fixture = {20, 1500, 300, {3, 7}};
                 })},
        GoodCase{"UnitsAbsent_0", {"--units", "1", "--absent", "0"}, With([](auto& l) {
                     // An absence of 0 is accepted, while a presence of 0 is refused. The nullopt
                     // shows that --present was not given.
                     l.fixture = {1, std::nullopt, 0, {}};
                 })},
        GoodCase{"Events", {"--events", "/tmp/e.jsonl"}, With([](auto& l) {
                     l.eventsFile = "/tmp/e.jsonl";
                 })},
        GoodCase{"DropProbes_25_Seed_4294967295",
                 {"--drop-probes", "25", "--seed=4294967295"},
                 With([](auto& l) {
                     l.options.dropProbesPercent = 25;
                     // The largest seed that fits 32 bits. One more, 4294967296, is refused below.
                     l.options.seed = 4294967295u;
                 })},
        GoodCase{"DropProbes_100", {"--drop-probes", "100"}, With([](auto& l) {
                     // The top of the range, where 101 is already refused.
                     l.options.dropProbesPercent = 100;
                 })},
        GoodCase{"RestartAfterWrite_800", {"--restart-after-write", "800"}, With([](auto& l) {
                     l.options.restartAfterWriteMs = 800;
                 })},
        GoodCase{
            "Units_5_Dead_SwapWithin_0_NewNode",
            {"--units", "5", "--dead-units", "4,2", "--swap-within", "0", "--new-node-per-unit"},
            With([](auto& l) {
                // Set field by field, so the presence, absence and faulty units keep their
                // defaults. The dead units come as 4,2 and compare equal to {2, 4}.
                l.fixture.units = 5;
                l.fixture.deadUnits = {2, 4};
                l.fixture.swapWithinMs = 0;
                l.fixture.newNodePerUnit = true;
            })},
        GoodCase{
            "LastPortWins", {"--port", "2", "--port", "3"}, With([](auto& l) { l.port = 3; })}),
    RowName<GoodCase>);

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    // A piece the error must contain: the option, the allowed range or the offending word in
    // quotes. The rest of the wording is free to change.
    const char* errorMentions;
};
void PrintTo(const BadCase& row, std::ostream* os) {
    *os << row.name;
}

class BadCommandLineTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLineTest, IsRefusedWithAReason) {
    std::string error;
    // Both checks are non-fatal, so a line that is wrongly accepted also shows what error was
    // left, if there was one.
    EXPECT_FALSE(ParseCommandLine(GetParam().args, &error));
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
}

// Numbers sit just outside their range where there is one: ports 0 and 100, a read length of 81, a
// delay of 60001. Lists refuse a trailing comma, and request kinds are case-sensitive, so "Read"
// fails although hex digits may be in either case. Options about units need --units, and a unit
// number may not exceed it: with 5 units, "3,7" is refused for the 7.
INSTANTIATE_TEST_SUITE_P(
    Args, BadCommandLineTest,
    ::testing::Values(
        BadCase{"Port_0", {"--port", "0"}, "--port"},
        BadCase{"Port_100", {"--port", "100"}, "1 to 99"},
        BadCase{"Port_x", {"--port", "x"}, "'x'"}, BadCase{"Port_3x", {"--port", "3x"}, "'3x'"},
        BadCase{"PortWithoutValue", {"--port"}, "needs a value"},
        BadCase{"DelayNegative", {"--delay", "-1"}, "--delay"},
        BadCase{"Delay_60001", {"--delay", "60001"}, "--delay"},
        BadCase{"ReadLength_81", {"--read-length", "81"}, "0 to 80"},
        BadCase{"SelfTest_AAA", {"--self-test", "AAA"}, "hex bytes"},
        BadCase{"SelfTestFourBytes", {"--self-test", "AA,AA,AA,AA"}, "hex bytes"},
        BadCase{"SelfTestEmpty", {"--self-test", ""}, "hex bytes"},
        BadCase{"SelfTestTrailingComma", {"--self-test", "AA,"}, "hex bytes"},
        BadCase{"Ack_G1", {"--ack", "G1"}, "hex bytes"},
        BadCase{"FaultsOnEmpty", {"--faults-on", ""}, "probe, self-test"},
        BadCase{"FaultsOn_reads", {"--faults-on", "reads"}, "'reads'"},
        BadCase{"FaultsOn_Read", {"--faults-on", "Read"}, "--faults-on"},
        BadCase{"FaultsOn_ignored", {"--faults-on", "ignored"}, "--faults-on"},
        BadCase{"FaultsOnTrailingComma", {"--faults-on", "read,"}, "--faults-on"},
        BadCase{"FaultsOnWithoutValue", {"--faults-on"}, "needs a value"},
        BadCase{"RuntimeDirEmpty", {"--runtime-dir="}, "a path"},
        BadCase{"SilentWithValue", {"--silent=yes"}, "takes no value"},
        BadCase{"VersionWithValue", {"--version=1"}, "takes no value"},
        BadCase{"ShortVersion", {"-V"}, "unknown option '-V'"},
        BadCase{"StoreAlteredWithValue", {"--store-altered=1"}, "takes no value"},
        BadCase{"Units_0", {"--units", "0"}, "1 to 999"},
        BadCase{"Present_0", {"--units", "2", "--present", "0"}, "--present"},
        BadCase{"AbsentWithoutUnits", {"--absent", "300"}, "needs --units"},
        BadCase{"FaultyUnitsWithoutUnits", {"--faulty-units", "1"}, "needs --units"},
        BadCase{"FaultyUnitBeyondUnits", {"--units", "5", "--faulty-units", "3,7"}, "unit 7 of 5"},
        BadCase{"FaultyUnits_0", {"--units", "5", "--faulty-units", "0"}, "'0'"},
        BadCase{
            "FaultyUnitsTrailingComma", {"--units", "5", "--faulty-units", "3,"}, "unit numbers"},
        BadCase{"DropProbes_101", {"--drop-probes", "101"}, "0 to 100"},
        BadCase{"DropProbesFraction", {"--drop-probes", "0.5"}, "'0.5'"},
        BadCase{"Seed_4294967296", {"--drop-probes", "5", "--seed", "4294967296"}, "--seed"},
        BadCase{"SeedWithoutDropProbes", {"--seed", "3"}, "--seed needs --drop-probes"},
        BadCase{"RestartAfterWrite_60001", {"--restart-after-write", "60001"}, "0 to 60000"},
        BadCase{"SwapWithinWithoutUnits", {"--swap-within", "100"}, "needs --units"},
        BadCase{"SwapWithin_60001", {"--units", "2", "--swap-within", "60001"}, "0 to 60000"},
        BadCase{"DeadUnitsWithoutUnits", {"--dead-units", "1"}, "needs --units"},
        BadCase{"DeadUnitBeyondUnits", {"--units", "3", "--dead-units", "4"}, "unit 4 of 3"},
        BadCase{"NewNodeWithoutUnits", {"--new-node-per-unit"}, "needs --units"},
        BadCase{"NewNodeWithValue", {"--units", "2", "--new-node-per-unit=1"}, "takes no value"},
        BadCase{"EventsEmpty", {"--events="}, "a path"},
        BadCase{"Unknown", {"--frobnicate"}, "unknown option '--frobnicate'"},
        BadCase{"Stray", {"COM1"}, "unknown option 'COM1'"}),
    RowName<BadCase>);

TEST(UsageText, NamesEveryOption) {
    const std::string usage = UsageText();
    // This list is kept by hand, so a new option must be added here to be looked for in the usage
    // text.
    for (const char* option : {"--port",          "--runtime-dir", "--log",
                               "--silent",        "--delay",       "--wrong-ack",
                               "--store-altered", "--ack",         "--read-length",
                               "--self-test",     "--faults-on",   "--units",
                               "--present",       "--absent",      "--faulty-units",
                               "--help",          "--version",     "--events",
                               "--drop-probes",   "--seed",        "--restart-after-write",
                               "--dead-units",    "--swap-within", "--new-node-per-unit"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

// The manual page spells "--store-altered" as "\-\-store\-altered".
TEST(UsageText, EveryOptionIsInTheManualPage) {
    // The path is a macro holding a string, so it is fixed when the test is built.
    std::ifstream file(OSKAREN_GATEWAY_MAN_PAGE);
    ASSERT_TRUE(file) << OSKAREN_GATEWAY_MAN_PAGE;
    // The empty braces make the end-of-stream iterator, so the whole page is read.
    const std::string page{std::istreambuf_iterator<char>(file), {}};
    // Kept in a variable because the regex iterator points into the text while the loop runs. The
    // pattern below must outlive the loop for the same reason.
    const std::string usage = UsageText();
    const std::regex option("--[a-z][a-z-]*");
    int seen = 0;
    // The options are taken from the usage text itself, so one added there is looked for in the
    // manual page without a change here.
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it, ++seen) {
        // The replacement is a backslash and a hyphen, and a backslash has no special meaning in
        // this format. "--log" therefore becomes "\-\-log".
        const std::string roff = std::regex_replace(it->str(), std::regex("-"), "\\-");
        EXPECT_NE(page.find(roff), std::string::npos) << it->str();
    }
    // With no option found the loop would check nothing and the test would pass empty.
    EXPECT_GT(seen, 0);
}

TEST(VersionText, IsTheProgramAndTheProjectVersionOnOneLine) {
    // Adjacent literals are joined at compile time. The comparison is exact, so a missing or a
    // second newline fails too.
    EXPECT_EQ(VersionText(), "oskaren-virtual-gateway " OSKAREN_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace oskaren::tools
