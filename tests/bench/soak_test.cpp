// The soak says which exchange of a lost cycle failed, and its command line asks for a number.

#include "bench/soak_cycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "tests/support/gateway_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::bench {
namespace {

using Lost = SoakCycleResult::Lost;

// One row: how the gateway misbehaves, which exchange of the cycle is then lost, and the whole
// sentence that has to report it.
struct LostCase {
    const char* name;
    tools::GatewayOptions gateway;
    Lost lost;
    std::string description;
};
void PrintTo(const LostCase& row, std::ostream* os) {
    *os << row.name;
}

class SoakCycleTest : public ::testing::TestWithParam<LostCase> {
protected:
    // The link behind TheSerialLink() outlives the test, so the port is closed after each row,
    // also when an ASSERT has ended the test early. Otherwise the next row would start with a port
    // still open.
    void TearDown() override { TheSerialLink().ClosePort(); }
};

TEST_P(SoakCycleTest, SaysWhichExchangeFailed) {
    const LostCase& row = GetParam();
    tools::InProcessGateway gateway(row.gateway);
    ASSERT_TRUE(gateway.IsServing()) << gateway.Error();
    ASSERT_EQ(TheSerialLink().OpenPort(gateway.Number(), 9600), 1);
    ConfigForm form;
    SoakHooks hooks;

    // The same 7 goes to DescribeLostCycle below, whose text has to begin with "cycle 7: " in each
    // row that loses the cycle.
    const SoakCycleResult result = RunSoakCycle(TheSerialLink(), gateway, form, hooks, 7);

    EXPECT_EQ(result.lost, row.lost);
    EXPECT_EQ(DescribeLostCycle(7, result), row.description);
    // A wrong reply has to show in result.lost alone: the hooks must count no format error in any
    // row, the lost ones included.
    EXPECT_EQ(hooks.formatErrors, 0);
}

// A faulty row must lose the exchange it names and no other. A read of 39 bytes is one short of a
// block, and faultsOn keeps the wrong acknowledgement to writes, so that the other exchanges are
// still answered properly.
INSTANTIATE_TEST_SUITE_P(
    Gateways, SoakCycleTest,
    ::testing::Values(
        LostCase{"Sound", {}, Lost::None, ""},
        LostCase{"ShortRead",
                 {.readLength = 39},
                 Lost::Read,
                 "cycle 7: the read got no whole block back"},
        LostCase{"WrongAck",
                 {.ackReply = {tools::WRONG_ACK}, .faultsOn = {tools::RequestKind::WriteParams}},
                 Lost::WriteUnacknowledged,
                 "cycle 7: the write was not acknowledged"},
        // The altered unit inverts port A's BTR0 (byte 4), which the form keeps at 00.
        LostCase{
            "StoredAltered",
            {.storeAltered = true},
            Lost::StoredOtherwise,
            "cycle 7: the write was acknowledged, but the gateway keeps byte 4 as FF, not 00"}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// A form that cannot be sent loses the cycle before anything is written.
TEST(SoakCycle, AFormThatGivesNoBlockIsNamed) {
    // The result is built by hand, so this needs neither a gateway nor an open port.
    EXPECT_EQ(DescribeLostCycle(3, {Lost::WriteRefused}),
              "cycle 3: the form gave no block to write");
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Both texts are prefixes, compared with starts_with, so more output may follow them.
    const char* stdoutStarts;
    const char* stderrStarts;
};
void PrintTo(const ArgsCase& row, std::ostream* os) {
    *os << row.name;
}

class SoakCommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

// None of these runs a cycle: a cycle's summary would start standard output with "soak: ".
TEST_P(SoakCommandLineTest, PrintsItsUsageInsteadOfRunningACycle) {
    const ArgsCase& row = GetParam();
    const test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    // The directory is declared before the process that is given its path, and is therefore
    // destroyed after it.
    test::GatewayProcess soak(SOAK_PATH, row.args, dir.Path());

    // The exit is awaited first, so both streams are compared once the program has ended.
    EXPECT_EQ(soak.WaitForExit(), row.exitCode);
    EXPECT_TRUE(soak.Stdout().starts_with(row.stdoutStarts)) << soak.Stdout();
    EXPECT_TRUE(soak.Stderr().starts_with(row.stderrStarts)) << soak.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Args, SoakCommandLineTest,
    ::testing::Values(
        ArgsCase{"Help", {"--help"}, 0, "Usage: soak [CYCLES]\n", ""},
        ArgsCase{"ShortHelp", {"-h"}, 0, "Usage: soak [CYCLES]\n", ""},
        ArgsCase{"NotANumber",
                 {"many"},
                 2,
                 "",
                 "soak: many is no number of cycles from 1 to 10000000\nUsage: soak [CYCLES]\n"},
        ArgsCase{"Zero", {"0"}, 2, "", "soak: 0 is no number of cycles from 1 to 10000000\n"},
        ArgsCase{"TwoArguments",
                 {"5", "6"},
                 2,
                 "",
                 "soak: one argument at most, the number of cycles\n"}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::bench
