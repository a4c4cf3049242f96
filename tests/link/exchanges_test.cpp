// The four exchanges over the real link, against the virtual gateway served in-process on a pty.

#include "link/exchanges.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "link/param_block.h"
#include "link/serial_link.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/sleep.h"
#include "tests/link/exchange_fixture.h"
#include "tests/support/edited_settings.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/in_process_gateway.h"
#include "tools/virtual_gateway/served_gateway.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren {
namespace {

using test::Bytes;
using test::EditedSettings;
using test::ExchangeRun;
using test::ExchangeTest;
using test::ExpectedWaits;
using test::RowName;
using test::StoredAfterWrite;
using test::Waits;
using tools::GatewayOptions;
using tools::InProcessGateway;

// Later than any failed exchange's settle, so that the reply waits for the next exchange.
constexpr std::uint32_t LATE_MS = SELF_TEST_WAIT_MS + SETTLE_MS + 300;

// Probe ---------------------------------------------------------------------------------------

struct ProbeCase {
    // One reply to a probe, and whether it counts as an acknowledgement.
    const char* name;
    GatewayOptions gateway;
    bool acknowledged;
};
// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const ProbeCase& row, std::ostream* os) {
    *os << row.name;
}

class ProbeTest : public ExchangeTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, AcknowledgedOnlyByOneAA) {
    const ProbeCase& row = GetParam();
    InProcessGateway gateway(row.gateway);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    EXPECT_EQ(ProbeGateway(TheSerialLink()), row.acknowledged);
    EXPECT_EQ(TakeWaits(), ExpectedWaits(row.acknowledged, {50}));
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    EXPECT_EQ(gateway.Exchanges()[0].request, Bytes{CMD_PROBE});
}

// The value and the count both matter. AA AA begins with the right byte and still fails, as does a
// single wrong byte. In LateAA the right byte comes only after the settle, when the probe has
// already given up.
INSTANTIATE_TEST_SUITE_P(Replies, ProbeTest,
                         ::testing::Values(ProbeCase{"AA", {}, true},
                                           ProbeCase{
                                               "AA_AA", {.ackReply = {ACK_OK, ACK_OK}}, false},
                                           ProbeCase{"55", {.ackReply = {tools::WRONG_ACK}}, false},
                                           ProbeCase{"Silence", {.silent = true}, false},
                                           ProbeCase{"LateAA", {.delayMs = LATE_MS}, false}),
                         RowName<ProbeCase>);

// Self-test -----------------------------------------------------------------------------------

struct SelfTestCase {
    const char* name;
    GatewayOptions gateway;
    // When replied is false, the two channel flags are not compared, so their values in such rows
    // carry no meaning.
    SelfTestStatus expected;
};
void PrintTo(const SelfTestCase& row, std::ostream* os) {
    *os << row.name;
}

class SelfTestTest : public ExchangeTest, public ::testing::WithParamInterface<SelfTestCase> {};

TEST_P(SelfTestTest, ExactlyTwoBytesGiveEachChannelsState) {
    const SelfTestCase& row = GetParam();
    InProcessGateway gateway(row.gateway);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    const SelfTestStatus status = RunSelfTest(TheSerialLink());
    EXPECT_EQ(TakeWaits(), ExpectedWaits(row.expected.replied, {500}));
    ASSERT_EQ(status.replied, row.expected.replied);
    if (status.replied) {
        EXPECT_EQ(status.channelAOk, row.expected.channelAOk);
        EXPECT_EQ(status.channelBOk, row.expected.channelBOk);
    }
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    EXPECT_EQ(gateway.Exchanges()[0].request, Bytes{CMD_SELF_TEST});
}

// The first byte speaks for channel A and the second for channel B, and only AA means a working
// channel: 00 AA gives A false and B true, and 55 55 is a valid reply with both false. One byte or
// three make no reply at all, even when all of them are AA.
INSTANTIATE_TEST_SUITE_P(
    Replies, SelfTestTest,
    ::testing::Values(SelfTestCase{"AA_AA", {}, {true, true, true}},
                      SelfTestCase{"AA_00", {.selfTestReply = {ACK_OK, 0x00}}, {true, true, false}},
                      SelfTestCase{"00_AA", {.selfTestReply = {0x00, ACK_OK}}, {true, false, true}},
                      SelfTestCase{"55_55", {.selfTestReply = {0x55, 0x55}}, {true, false, false}},
                      SelfTestCase{"AA", {.selfTestReply = {ACK_OK}}, {false, false, false}},
                      SelfTestCase{"AA_AA_AA",
                                   {.selfTestReply = {ACK_OK, ACK_OK, ACK_OK}},
                                   {false, false, false}},
                      SelfTestCase{"Silence", {.silent = true}, {false, false, false}}),
    RowName<SelfTestCase>);

// Read ----------------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    GatewayOptions gateway;
    bool succeeds;
};
void PrintTo(const ReadCase& row, std::ostream* os) {
    *os << row.name;
}

// Here the number of bytes alone decides the outcome; the rows differ in nothing but the length of
// the reply.
class ReadTest : public ExchangeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, SucceedsOnlyWithExactly40BytesAndLeavesNothingForTheNextExchange) {
    const ReadCase& row = GetParam();
    InProcessGateway gateway(row.gateway);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    ParamBlock block;
    block.fill(0x77);
    EXPECT_EQ(ReadParamBlock(TheSerialLink(), block), row.succeeds);
    EXPECT_EQ(TakeWaits(), ExpectedWaits(row.succeeds, {100}, {300}));
    if (row.succeeds) {
        EXPECT_EQ(block, tools::DefaultGatewayBlock());
    }
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    EXPECT_EQ(gateway.Exchanges()[0].request, (Bytes{CMD_READ_PARAMS, 0x00, 0x00}));
    EXPECT_EQ(test::QueuedOn(gateway.SlaveObserver()), 0u);

    gateway.Gateway().SetOptions({});
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
}

// 39 and 41 stand directly beside the one good length, so a check that accepts "at least 40" or
// "at most 40" fails a row.
INSTANTIATE_TEST_SUITE_P(Replies, ReadTest,
                         ::testing::Values(ReadCase{"39Bytes", {.readLength = 39}, false},
                                           ReadCase{"40Bytes", {}, true},
                                           ReadCase{"41Bytes", {.readLength = 41}, false},
                                           ReadCase{"45Bytes", {.readLength = 45}, false},
                                           ReadCase{"Silence", {.silent = true}, false}),
                         RowName<ReadCase>);

TEST_F(ExchangeTest, ReadTakesAtLeast400MsAlsoWithoutReply) {
    platform::SetSleepFunction({});  // the real sleep; TearDown puts the previous one back
    InProcessGateway gateway({.silent = true});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    ParamBlock block{};
    // The other tests compare the lengths the link asks to sleep; this one measures the time that
    // really passes. A steady clock is needed, as a change of the system time would distort the
    // difference.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadParamBlock(TheSerialLink(), block));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// Write ---------------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    GatewayOptions gateway;
    bool acknowledged;
    // Empty for the late row as well as for the silent one, since a reply after the wait is not
    // drawn back in time.
    Bytes reply;  // what the write reports it drew back in time
};
void PrintTo(const WriteCase& row, std::ostream* os) {
    *os << row.name;
}

class WriteTest : public ExchangeTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, SendsTheBlockUnchangedAndIsAcknowledgedOnlyByOneAA) {
    const WriteCase& row = GetParam();
    InProcessGateway gateway(row.gateway);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    const ParamBlock block = PackParamBlock(EditedSettings());

    TheSerialLink().PurgeAll();  // the write handler's purge
    ExchangeRecord reply;
    EXPECT_EQ(WriteParamBlock(TheSerialLink(), block, &reply), row.acknowledged);
    EXPECT_EQ(reply.taken, row.reply);
    EXPECT_EQ(reply.behindTaken, 0u);
    EXPECT_EQ(TakeWaits(), ExpectedWaits(row.acknowledged, {200}));
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    EXPECT_EQ(gateway.Exchanges()[0].request, Bytes(block.begin(), block.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WriteTest,
    ::testing::Values(WriteCase{"AA", {}, true, {ACK_OK}},
                      WriteCase{"AA_AA", {.ackReply = {ACK_OK, ACK_OK}}, false, {ACK_OK, ACK_OK}},
                      WriteCase{"55", {.ackReply = {tools::WRONG_ACK}}, false, {tools::WRONG_ACK}},
                      WriteCase{"Silence", {.silent = true}, false, {}},
                      WriteCase{"LateAA", {.delayMs = LATE_MS}, false, {}}),
    RowName<WriteCase>);

TEST_F(ExchangeTest, ReadAfterWriteReturnsTheWrittenBlockWithTheGatewaysVersions) {
    InProcessGateway gateway;
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    const GatewaySettings written = EditedSettings();

    // Purging before a write is the caller's step, so tests that call WriteParamBlock directly do
    // it themselves.
    TheSerialLink().PurgeAll();
    ASSERT_TRUE(WriteParamBlock(TheSerialLink(), PackParamBlock(written)));
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));

    // The comparison goes through StoredAfterWrite and not through the written settings
    // themselves, because the versions in the block read back are the gateway's own.
    EXPECT_EQ(UnpackParamBlock(block), StoredAfterWrite(written));
    // The write request is the block itself, so its first byte is the command. The gateway stores
    // that byte with the rest and returns it in the read.
    EXPECT_EQ(block[0], CMD_WRITE_PARAMS);
}

// Stale bytes ---------------------------------------------------------------------------------

class LateReplyTest : public ExchangeTest, public ::testing::WithParamInterface<ExchangeRun> {};

// The same exchange runs twice, first too slowly and then normally, and the second run has to
// ignore the reply to the first.
TEST_P(LateReplyTest, NeverCountsTowardsTheNextExchange) {
    InProcessGateway gateway({.delayMs = LATE_MS});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    EXPECT_FALSE(GetParam().run());
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    // The late reply now waits in the link's input queue.
    ASSERT_GT(test::WaitForQueued(gateway.SlaveObserver(), 1), 0u);

    gateway.Gateway().SetOptions({});
    // Shows that the exchange purges before it sends. Without that, a probe would find the old AA
    // and the new one, two bytes instead of one, and a self-test four instead of two; both would
    // fail.
    EXPECT_TRUE(GetParam().run());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, LateReplyTest,
                         ::testing::Values(test::ProbeRun(), test::SelfTestRun()),
                         RowName<ExchangeRun>);

// Late by less than the settle time: the reply dies in the failed exchange's settle instead of
// arriving after the next exchange's purge and being taken as its reply.

TEST_F(ExchangeTest, ALateSelfTestReplyFailsItAndNeverShiftsTheNextRead) {
    InProcessGateway gateway(
        {.delayMs = SELF_TEST_WAIT_MS + 50, .faultsOn = {tools::RequestKind::SelfTest}});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));

    EXPECT_FALSE(RunSelfTest(TheSerialLink()).replied);
    EXPECT_EQ(TakeWaits(), ExpectedWaits(false, {500}));

    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    EXPECT_EQ(block, tools::DefaultGatewayBlock());
}

TEST_F(ExchangeTest, ALateWriteAcknowledgementNeverCountsForARefusedWrite) {
    GatewayOptions slow{.delayMs = WRITE_WAIT_MS + 50,
                        .faultsOn = {tools::RequestKind::WriteParams}};
    InProcessGateway gateway(slow);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    const GatewaySettings taken = EditedSettings();
    GatewaySettings refused = taken;
    refused.direction = DIR_A_TO_B;

    TheSerialLink().PurgeAll();
    EXPECT_FALSE(WriteParamBlock(TheSerialLink(),
                                 PackParamBlock(taken)));  // the gateway takes it, too late to say
    slow.ackReply = {tools::WRONG_ACK};
    gateway.Gateway().SetOptions(slow);
    TheSerialLink().PurgeAll();
    EXPECT_FALSE(WriteParamBlock(TheSerialLink(), PackParamBlock(refused)));
    const Waits once = ExpectedWaits(false, {200});
    Waits twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(TakeWaits(), twice);

    gateway.Gateway().SetOptions({});
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    EXPECT_EQ(UnpackParamBlock(block), StoredAfterWrite(taken));
}

// Stalled output ------------------------------------------------------------------------------

class StalledOutputTest : public ExchangeTest, public ::testing::WithParamInterface<ExchangeRun> {};

// Covers a line that is open but accepts no output, so that the write itself blocks and not the
// wait for a reply.
TEST_P(StalledOutputTest, FailsWithinTwoSeconds) {
    InProcessGateway gateway;
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    // Output stopped as by XOFF: writes on the line get no room until it is restarted.
    ASSERT_EQ(::tcflow(gateway.SlaveObserver(), TCOOFF), 0);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetParam().run());
    // The time is taken before output is restarted, so it covers the exchange alone.
    const auto took = std::chrono::steady_clock::now() - start;
    ::tcflow(gateway.SlaveObserver(), TCOON);

    // The write really stalled, and the exchange's sleeps leave room for the whole stall.
    EXPECT_GE(took, std::chrono::milliseconds(WRITE_STALL_LIMIT_MS));
    // Only sleeps pass through the recorder. The time spent in the blocked write is not among
    // them, which is why the stall limit is added to the sum separately.
    std::uint32_t slept = 0;
    for (std::uint32_t ms : TakeWaits()) {
        slept += ms;
    }
    // What a user waits for at most: the sleeps, the stall, and room to spare.
    EXPECT_LE(slept + WRITE_STALL_LIMIT_MS + EXCHANGE_HEADROOM_MS, LONGEST_EXCHANGE_MS);
    // An exchange that reported failure must not have delivered its request after all.
    EXPECT_TRUE(gateway.Exchanges().empty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, StalledOutputTest, ::testing::ValuesIn(test::AllRuns()),
                         RowName<ExchangeRun>);

// Closed link ---------------------------------------------------------------------------------

struct ClosedCase {
    const char* name;
    std::function<bool()> run;  // true when the exchange succeeded
    // The complete list of sleeps. On a closed link an exchange keeps its own waits but adds
    // neither the further look nor a settle, unlike a failure on an open port.
    Waits waits;
};
void PrintTo(const ClosedCase& row, std::ostream* os) {
    *os << row.name;
}

class ClosedLinkTest : public ExchangeTest, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedLinkTest, FailsAfterItsFullWaitsWithoutSendingAByte) {
    const ClosedCase& row = GetParam();
    InProcessGateway gateway;
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    // The port is opened first and then closed, so that a gateway is really there to notice a byte
    // sent by mistake.
    TheSerialLink().ClosePort();

    EXPECT_FALSE(row.run());
    EXPECT_EQ(TakeWaits(), row.waits);
    // Whatever had been sent would have reached the gateway by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(gateway.Exchanges().empty());
    // The log above holds whole requests. A fragment, such as one of the three bytes of a read
    // request, would not appear in it, so it is asked about separately.
    EXPECT_FALSE(gateway.Gateway().HasPartialRequest());
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ClosedLinkTest,
    ::testing::Values(ClosedCase{"Probe", [] { return ProbeGateway(TheSerialLink()); }, {50}},
                      ClosedCase{
                          "SelfTest", [] { return RunSelfTest(TheSerialLink()).replied; }, {500}},
                      ClosedCase{"Read",
                                 [] {
                                     ParamBlock block{};
                                     return ReadParamBlock(TheSerialLink(), block);
                                 },
                                 {100, 300}},
                      ClosedCase{"Write",
                                 [] {
                                     return WriteParamBlock(TheSerialLink(),
                                                            PackParamBlock(EditedSettings()));
                                 },
                                 {200}}),
    RowName<ClosedCase>);

// Links of their own ------------------------------------------------------------------------

// Two gateways driven at the same time from two threads, each over its own link, as a tool
// that configures many gateways does: each gets only its own requests and its own block back.
TEST(OwnLinks, ExchangesOnTwoLinksAtOnceStayApart) {
    tools::VirtualComPorts ports;
    ASSERT_TRUE(ports.IsReady());
    std::string error;
    tools::VirtualComPort* com1 = ports.Publish(1, &error);
    ASSERT_NE(com1, nullptr) << error;
    tools::VirtualComPort* com2 = ports.Publish(2, &error);
    ASSERT_NE(com2, nullptr) << error;
    // The gateways refer to ports owned by the object declared above them. As locals are destroyed
    // in reverse order, the gateways go first.
    tools::ServedGateway first(*com1, {});
    tools::ServedGateway second(*com2, {});
    ASSERT_TRUE(first.IsServing() && second.IsServing());

    GatewaySettings forSecond = EditedSettings();
    forSecond.direction = DIR_A_TO_B;
    // The second gateway's settings differ in direction and in port B's rate, so a block that
    // reached the wrong gateway shows in the comparison at the end.
    forSecond.portB.baudIndex = 5;
    // One thread's input and results. Each thread writes only its own Run, and the test reads them
    // after the joins, so no lock is needed.
    struct Run {
        tools::ServedGateway* gateway;
        GatewaySettings settings;
        bool probed = false;
        bool written = false;
        bool read = false;
        ParamBlock block{};
    };
    Run runs[] = {{&first, EditedSettings()}, {&second, forSecond}};
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        // The captured reference names the array element, not the loop variable, so it stays valid
        // after this pass. The array is complete before the first thread starts and outlives them
        // all.
        threads.emplace_back([&run] {
            SerialLink link;
            if (link.OpenDevice(run.gateway->Device(), 9600) != 1) {
                // Leaves the three flags false, so a port that did not open is reported by the
                // checks on the main thread.
                return;
            }
            run.probed = ProbeGateway(link);
            link.PurgeAll();
            run.written = WriteParamBlock(link, PackParamBlock(run.settings));
            run.read = ReadParamBlock(link, run.block);
        });
    }
    // Must come before any check: joining makes the threads' results visible here, and destroying
    // a thread that was not joined would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.gateway->Device());
        EXPECT_TRUE(run.probed);
        EXPECT_TRUE(run.written);
        // The block means something only after a successful read, so a failure stops the test
        // before it is unpacked.
        ASSERT_TRUE(run.read);
        EXPECT_EQ(UnpackParamBlock(run.block), StoredAfterWrite(run.settings));
        ASSERT_TRUE(run.gateway->WaitForExchanges(3));
        // The wait above is met by three or more, so the exact count is checked too: a probe, a
        // write and a read. A fourth request would have strayed over from the other link.
        EXPECT_EQ(run.gateway->Exchanges().size(), 3u);
    }
}

}  // namespace
}  // namespace oskaren
