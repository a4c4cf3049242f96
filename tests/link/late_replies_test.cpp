// Replies that come after their exchange's take: every pair of exchanges, the first answered
// late and the second at once after it, over the real link and the virtual gateway on a pty.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "link/exchange_record.h"
#include "link/exchanges.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "tests/link/exchange_fixture.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/in_process_gateway.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren {
namespace {

using test::ExchangeRun;
using test::ExchangeTest;
using test::ExpectedWaits;
using tools::GatewayOptions;
using tools::InProcessGateway;
using tools::RequestKind;

struct RunKind {
    ExchangeRun run;
    RequestKind kind;
};

std::vector<RunKind> AllKinds() {
    return {{test::ProbeRun(), RequestKind::Probe},
            {test::SelfTestRun(), RequestKind::SelfTest},
            {test::ReadRun(), RequestKind::ReadParams},
            {test::WriteRun(), RequestKind::WriteParams}};
}
void PrintTo(const RunKind& row, std::ostream* os) {
    *os << row.run.name;
}

// Lateness after the first exchange's take, in ms.
using LatePair = std::tuple<RunKind, RunKind, std::uint32_t>;

std::string PairName(const ::testing::TestParamInfo<LatePair>& info) {
    const auto& [first, second, lateMs] = info.param;
    return std::string(first.run.name) + "_Then" + second.run.name + "_Late" +
           std::to_string(lateMs);
}

// The link's time is its sleeps, and on that clock a reply up to LATE_REPLY_LIMIT_MS late is
// due before the settle's purge; the gateway's thread, woken late on a loaded machine, may
// reply after it in real time. So the end of the first exchange's settle (the sleep of
// settleMs) waits until that reply is queued, and the settle's record must show it purged: the
// settle's length is still the link's own, asserted through the recorded waits.
class LateReplyTest : public ExchangeTest {
protected:
    void PurgeOnlyOnceTheReplyIsQueued(const InProcessGateway& gateway, std::uint32_t settleMs) {
        SetExchangeObserver();
        AfterEachSleep([this, &gateway, settleMs](std::uint32_t ms) {
            if (ms != settleMs || m_gated) {
                return;
            }
            m_gated = true;
            ASSERT_TRUE(gateway.WaitForExchanges(1));
            const std::size_t size = gateway.Exchanges()[0].reply.size();
            EXPECT_GE(test::WaitForQueued(gateway.SlaveObserver(), size), size);
        });
    }
    // What the first exchange's settle threw away: all of the late reply.
    test::Bytes FirstSettleDiscarded() const {
        return m_records.empty() ? test::Bytes{} : m_records.front().discarded;
    }

private:
    void SetExchangeObserver() {
        TheSerialLink().SetExchangeObserver(
            [this](const ExchangeRecord& record) { m_records.push_back(record); });
    }

    bool m_gated = false;
    std::vector<ExchangeRecord> m_records;
};

class LatePairTest : public LateReplyTest, public ::testing::WithParamInterface<LatePair> {};

// The second exchange's gateway stays silent, so that anything it takes for a success can only
// be the first one's late reply.
TEST_P(LatePairTest, FailsBothHonestlyAndNeverCreditsTheLateReply) {
    const auto& [first, second, lateMs] = GetParam();
    const std::uint32_t firstWait = first.run.beforeTake.front();
    InProcessGateway gateway({.delayMs = firstWait + lateMs, .faultsOn = {first.kind}});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    const test::Waits firstWaits = ExpectedWaits(false, first.run.beforeTake, first.run.afterTake);
    PurgeOnlyOnceTheReplyIsQueued(gateway, firstWaits.back());

    EXPECT_FALSE(first.run.run()) << "the reply came " << lateMs << " ms after the take";
    EXPECT_EQ(TakeWaits(), firstWaits);
    // At once: the gateway chose its late reply when the request came.
    gateway.Gateway().SetOptions({.silent = true});
    EXPECT_FALSE(second.run.run()) << "credited with the late reply of the " << first.run.name;
    EXPECT_EQ(TakeWaits(), ExpectedWaits(false, second.run.beforeTake, second.run.afterTake));

    ASSERT_TRUE(gateway.WaitForExchanges(2));
    EXPECT_FALSE(gateway.Exchanges()[0].reply.empty()) << "the first request drew its reply";
    EXPECT_EQ(FirstSettleDiscarded(), gateway.Exchanges()[0].reply);
    EXPECT_TRUE(gateway.Exchanges()[1].reply.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPair, LatePairTest,
                         ::testing::Combine(::testing::ValuesIn(AllKinds()),
                                            ::testing::ValuesIn(AllKinds()),
                                            ::testing::Values(450u, 700u, LATE_REPLY_LIMIT_MS)),
                         PairName);

// A refused write's acknowledgement, late, in front of a read answered with one byte short: the
// two together are 40 bytes, and must not pass for a block.
class LateAckBeforeShortReadTest : public LateReplyTest,
                                   public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(LateAckBeforeShortReadTest, FailsTheRead) {
    const std::uint32_t lateMs = GetParam();
    InProcessGateway gateway(
        {.delayMs = WRITE_WAIT_MS + lateMs, .faultsOn = {RequestKind::WriteParams}});
    ASSERT_NO_FATAL_FAILURE(Connect(gateway));
    PurgeOnlyOnceTheReplyIsQueued(gateway, ExpectedWaits(false, {200}).back());

    EXPECT_FALSE(test::WriteRun().run());
    gateway.Gateway().SetOptions({.readLength = PARAM_BLOCK_SIZE - 1});
    ParamBlock block{};
    EXPECT_FALSE(ReadParamBlock(TheSerialLink(), block)) << "a late byte and 39 passed as a block";

    ASSERT_TRUE(gateway.WaitForExchanges(2));
    EXPECT_EQ(gateway.Exchanges()[0].reply, test::Bytes{ACK_OK});
    EXPECT_EQ(FirstSettleDiscarded(), test::Bytes{ACK_OK});
    EXPECT_EQ(gateway.Exchanges()[1].reply.size(), PARAM_BLOCK_SIZE - 1);
}

INSTANTIATE_TEST_SUITE_P(Lateness, LateAckBeforeShortReadTest,
                         ::testing::Values(100u, 450u, 700u, LATE_REPLY_LIMIT_MS));

// A stale self-test reply split by a gap: its first byte is there at the probe's take, its
// second comes during the look behind it. The look sees it; an instant's look would credit the
// probe with the first byte.
TEST_F(ExchangeTest, ASplitStaleReplyNeverPassesForAProbeAcknowledgement) {
    tools::VirtualComPorts ports;
    ASSERT_TRUE(ports.IsReady());
    tools::VirtualComPort* com = ports.Publish(1);
    ASSERT_NE(com, nullptr);
    ASSERT_EQ(TheSerialLink().OpenPort(1, GATEWAY_BAUD_RATE), 1);
    const int gatewayEnd = com->pty.Master();
    BeforeEachSleep([&](std::uint32_t ms) {
        if (ms == PROBE_WAIT_MS) {
            ASSERT_TRUE(test::WriteAll(gatewayEnd, {ACK_OK}));
            ASSERT_EQ(test::WaitForQueued(com->observer, 1), 1u);
        } else if (ms == FURTHER_LOOK_MS) {
            ASSERT_TRUE(test::WriteAll(gatewayEnd, {ACK_OK}));
        }
    });

    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    EXPECT_EQ(TakeWaits(), ExpectedWaits(false, {50}));
    EXPECT_EQ(test::QueuedOn(com->observer), 0u) << "the settle's purge drops the second byte";
    EXPECT_EQ(test::ReadUpTo(gatewayEnd, 1), test::Bytes{CMD_PROBE});
}

}  // namespace
}  // namespace oskaren
