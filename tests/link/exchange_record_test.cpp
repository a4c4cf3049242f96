// What the link tells an observer about each exchange, over the real link and the virtual
// gateway on a pty; and that it keeps nothing when nobody asks.

#include "link/exchange_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "link/exchanges.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "tests/link/exchange_fixture.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace oskaren {
namespace {

using test::Bytes;
using test::ExchangeRun;
using test::ExchangeTest;
using tools::GatewayOptions;
using tools::InProcessGateway;

class RecordTest : public ExchangeTest {
protected:
    // Keeps a copy of each record for the test to check. The callback holds this, so it must be
    // taken off the link before the fixture is destroyed; the base class does that in TearDown.
    void Observe() {
        TheSerialLink().SetExchangeObserver(
            [this](const ExchangeRecord& record) { m_records.push_back(record); });
    }
    std::vector<ExchangeRecord> m_records;
};

// A row pairs an exchange and a gateway's behaviour with the record they must give: the fields
// from kind on are the expected values.
struct RecordCase {
    const char* name;
    ExchangeRun run;
    GatewayOptions gateway;
    ExchangeKind kind;
    Bytes taken;
    std::size_t extraBytes;
    ReplyFault fault;
    Bytes discarded;
};
// GoogleTest prints a failing row through this, by its name rather than as raw bytes.
void PrintTo(const RecordCase& row, std::ostream* os) {
    *os << row.name;
}

class RecordTableTest : public RecordTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTableTest, CarriesTheBytesOnTheLineAndTheVerdict) {
    const RecordCase& row = GetParam();
    InProcessGateway gateway(row.gateway);
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    Observe();

    const bool succeeded = row.run.run();
    ASSERT_EQ(m_records.size(), 1u);
    const ExchangeRecord& record = m_records[0];
    // The request is compared with what the gateway itself received, so its list must hold the
    // first exchange before it is indexed.
    ASSERT_TRUE(gateway.WaitForExchanges(1));
    EXPECT_EQ(record.kind, row.kind);
    EXPECT_EQ(record.request, gateway.Exchanges()[0].request);
    EXPECT_TRUE(record.sent);
    EXPECT_EQ(record.waitMs, row.run.beforeTake.front());
    EXPECT_EQ(record.taken, row.taken);
    EXPECT_EQ(record.extraBytes, row.extraBytes);
    EXPECT_EQ(record.lateBytes, 0u);
    // The verdict is checked from two sides: against what the exchange returned to its caller, and
    // below against the fault, which is None exactly when the exchange succeeded.
    EXPECT_EQ(record.succeeded, succeeded);
    EXPECT_EQ(record.fault, row.fault);
    EXPECT_EQ(record.succeeded, row.fault == ReplyFault::None);
    // The settle after a failure is only what is left of SETTLE_AFTER_TAKE_MS once the look and
    // the waits after the take are counted. A read has already waited 300 ms there, so its settle
    // is 300 ms shorter than a probe's; a success does not settle at all.
    std::uint32_t afterTake = test::LOOK_BEHIND_TAKE_MS;
    for (std::uint32_t ms : row.run.afterTake) {
        afterTake += ms;
    }
    EXPECT_EQ(record.settleMs, succeeded ? 0 : test::SETTLE_AFTER_TAKE_MS - afterTake);
    EXPECT_EQ(record.discarded, row.discarded);
    // Each row has a fresh gateway, so nothing from an earlier exchange is queued when the request
    // goes out.
    EXPECT_TRUE(record.purgedBefore.empty());
}

// The default block cut or filled up to the length: Block(45) is the 40 bytes of the block and
// then five READ_FILLER bytes. The min keeps the copy inside both the block and the result.
Bytes Block(std::size_t length) {
    Bytes bytes(length, tools::READ_FILLER);
    const ParamBlock block = tools::DefaultGatewayBlock();
    std::copy_n(block.begin(), std::min(length, block.size()), bytes.begin());
    return bytes;
}
// from must not be beyond the end of bytes. Tail(Block(45), 40) leaves the five filler bytes.
Bytes Tail(const Bytes& bytes, std::size_t from) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

// Extra bytes show up in two ways. The probe answered with two bytes takes both, so one counts as
// extra and nothing is left to discard; the read answered with 45 takes 40, and the other five are
// counted as extra and then thrown away by the settle.
INSTANTIATE_TEST_SUITE_P(
    Replies, RecordTableTest,
    ::testing::Values(RecordCase{"ProbeAA",
                                 test::ProbeRun(),
                                 {},
                                 ExchangeKind::Probe,
                                 {ACK_OK},
                                 0,
                                 ReplyFault::None,
                                 {}},
                      RecordCase{"ProbeAA_AA",
                                 test::ProbeRun(),
                                 {.ackReply = {ACK_OK, ACK_OK}},
                                 ExchangeKind::Probe,
                                 {ACK_OK, ACK_OK},
                                 1,
                                 ReplyFault::LongReply,
                                 {}},
                      RecordCase{"ProbeSilence",
                                 test::ProbeRun(),
                                 {.silent = true},
                                 ExchangeKind::Probe,
                                 {},
                                 0,
                                 ReplyFault::NoReply,
                                 {}},
                      // Late by 300 ms: the settle's purge throws the reply away, and says so.
                      RecordCase{"ProbeLate",
                                 test::ProbeRun(),
                                 {.delayMs = PROBE_WAIT_MS + 300},
                                 ExchangeKind::Probe,
                                 {},
                                 0,
                                 ReplyFault::NoReply,
                                 {ACK_OK}},
                      RecordCase{"SelfTestAA",
                                 test::SelfTestRun(),
                                 {.selfTestReply = {ACK_OK}},
                                 ExchangeKind::SelfTest,
                                 {ACK_OK},
                                 0,
                                 ReplyFault::ShortReply,
                                 {}},
                      RecordCase{"Read40",
                                 test::ReadRun(),
                                 {},
                                 ExchangeKind::ReadParams,
                                 Block(40),
                                 0,
                                 ReplyFault::None,
                                 {}},
                      RecordCase{"Read45",
                                 test::ReadRun(),
                                 {.readLength = 45},
                                 ExchangeKind::ReadParams,
                                 Block(40),
                                 5,
                                 ReplyFault::LongReply,
                                 Tail(Block(45), 40)},
                      RecordCase{"Write55",
                                 test::WriteRun(),
                                 {.ackReply = {tools::WRONG_ACK}},
                                 ExchangeKind::WriteParams,
                                 {tools::WRONG_ACK},
                                 0,
                                 ReplyFault::WrongValue,
                                 {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A reply later than the settle waits for the next exchange, whose purge throws it away.
TEST_F(RecordTest, ThePurgeBeforeTheRequestSaysWhatItDiscarded) {
    // 200 ms more than the probe's wait and settle together, so the reply comes when the first
    // exchange is over.
    InProcessGateway gateway({.delayMs = PROBE_WAIT_MS + SETTLE_MS + 200});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    Observe();

    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    // Without this wait the second probe could purge before the late reply is there, and would
    // then find nothing to report.
    ASSERT_EQ(test::WaitForQueued(gateway.SlaveObserver(), 1), 1u);
    // From here the gateway answers without delay, so the second probe gets its own reply in time.
    gateway.Gateway().SetOptions({});
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_TRUE(m_records[0].discarded.empty());
    // Both replies are the same byte; only the field it stands in tells the late one, purged, from
    // the new one, taken.
    EXPECT_EQ(m_records[1].purgedBefore, Bytes{ACK_OK});
    EXPECT_EQ(m_records[1].taken, Bytes{ACK_OK});
}

TEST_F(RecordTest, AWriteRecordsTheCallersPurge) {
    InProcessGateway gateway({.delayMs = PROBE_WAIT_MS + SETTLE_MS + 200});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    Observe();
    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    ASSERT_EQ(test::WaitForQueued(gateway.SlaveObserver(), 1), 1u);
    gateway.Gateway().SetOptions({});

    // WriteRun purges the link itself before it calls the write, so the late byte is gone by the
    // time the exchange starts. The write's record must still name it.
    EXPECT_TRUE(test::WriteRun().run());
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[1].kind, ExchangeKind::WriteParams);
    EXPECT_EQ(m_records[1].purgedBefore, Bytes{ACK_OK});
    EXPECT_EQ(m_records[1].request.size(), PARAM_BLOCK_SIZE);
}

TEST_F(RecordTest, UnobservedTheLinkKeepsNothingItDiscards) {
    InProcessGateway gateway({.readLength = 45});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    // Set and then cleared, so the test covers a link that was observed before and not just one
    // that never was.
    Observe();
    TheSerialLink().SetExchangeObserver({});

    // A reply of 45 bytes makes the read fail and discard five, so there is something the link
    // could have kept.
    EXPECT_FALSE(test::ReadRun().run());
    EXPECT_TRUE(TheSerialLink().TakeDiscarded().empty());
    EXPECT_TRUE(m_records.empty());
}

// The look behind the take counts what arrives during it.
TEST_F(RecordTest, BytesArrivingInTheLookCountAsLate) {
    // No gateway serves this port: the test writes the bytes itself, to choose the moment they
    // arrive.
    tools::VirtualComPorts ports;
    ASSERT_TRUE(ports.IsReady());
    tools::VirtualComPort* com = ports.Publish(1);
    ASSERT_NE(com, nullptr);
    ASSERT_EQ(TheSerialLink().OpenPort(1, GATEWAY_BAUD_RATE), 1);
    BeforeEachSleep([&](std::uint32_t ms) {
        // Only the sleep of the look sets the bytes off. Written during the probe's own wait of 50
        // ms they would be taken as its reply. Waiting for both to be queued before the sleep goes
        // on makes the count certain.
        if (ms == FURTHER_LOOK_MS) {
            ASSERT_TRUE(test::WriteAll(com->pty.Master(), {ACK_OK, 0x00}));
            ASSERT_EQ(test::WaitForQueued(com->observer, 2), 2u);
        }
    });
    Observe();

    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_TRUE(m_records[0].taken.empty());
    EXPECT_EQ(m_records[0].lateBytes, 2u);
    EXPECT_EQ(m_records[0].behindTaken, 2u);
    // An ACK_OK that arrives after the take does not turn the probe into a success; it is counted,
    // and discarded by the settle.
    EXPECT_EQ(m_records[0].fault, ReplyFault::NoReply);
    EXPECT_EQ(m_records[0].discarded, (Bytes{ACK_OK, 0x00}));
}

// A watch for a gateway closes the port instead of settling, so a look that finds none costs
// the probe's wait alone.
TEST_F(RecordTest, AProbeThatClosesThePortDoesNotSettle) {
    // The silent pass is the one where another probe would settle; the answering pass shows that
    // the port is closed after a success as well.
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        InProcessGateway gateway({.silent = silent});
        ASSERT_NO_FATAL_FAILURE(Connect(gateway));
        Observe();
        EXPECT_EQ(ProbeAndClose(TheSerialLink()), !silent);
        EXPECT_FALSE(TheSerialLink().IsOpen());
        ASSERT_EQ(m_records.size(), 1u);
        EXPECT_EQ(m_records[0].succeeded, !silent);
        EXPECT_EQ(m_records[0].settleMs, 0u);
        // Taking the waits also empties the list, so the second pass counts only its own. A settle
        // would show here as a further wait.
        EXPECT_EQ(TakeWaits(), (test::Waits{50, test::LOOK_BEHIND_TAKE_MS}));
        // The records outlive the pass, and the next one again expects exactly one.
        m_records.clear();
    }
}

}  // namespace
}  // namespace oskaren
