// The fixture's units taking the line in turn, driven by "next" lines as on standard input.

#include "tools/virtual_gateway/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "link/protocol.h"

namespace oskaren::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = std::pair<FixtureEvent, int>;

// Only a guard against a hang; the events come at once.
constexpr auto EVENT_LIMIT = std::chrono::seconds(10);

// The unit number 0x0123 is stored high byte first, as 0x01 then 0x23, and its low byte appears
// again in port A's record code.
TEST(UnitBlock, TellsUnitsApartByFirmwareVersionAndAcceptanceCode) {
    const ParamBlock block = UnitBlock(0x0123);
    EXPECT_EQ(block[FW_VERSION_OFFSET], 0x01);
    EXPECT_EQ(block[FW_VERSION_OFFSET + 1], 0x23);
    EXPECT_EQ(block[PORT_A_OFFSET + RECORD_CODE + 3], 0x23);
    EXPECT_NE(UnitBlock(1), UnitBlock(2));
}

// With {3} listed, unit 3 gets the wrong acknowledgement while unit 2 keeps the good one.
TEST(UnitOptions, FaultsHitOnlyTheFaultyUnits) {
    GatewayOptions faults;
    faults.ackReply = {WRONG_ACK};
    FixtureOptions fixture;
    fixture.units = 4;
    fixture.faultyUnits = {3};
    EXPECT_EQ(UnitOptions(faults, fixture, 3).ackReply, Bytes{WRONG_ACK});
    EXPECT_EQ(UnitOptions(faults, fixture, 2).ackReply, Bytes{ACK_OK});
    EXPECT_EQ(UnitOptions(faults, fixture, 2).unit, 2);
    fixture.faultyUnits.clear();
    // An empty list does not mean that no unit is faulty: the faults now apply to unit 2 as well.
    EXPECT_EQ(UnitOptions(faults, fixture, 2).ackReply, Bytes{WRONG_ACK});
}

// Runs RunFixture on a thread of its own, with one pipe to stop it and one for its commands. Its
// events are collected in m_events under m_mutex, and the test takes them one by one through
// WaitFor. Start may be called once in a test.
class RunFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(m_commands, O_CLOEXEC), 0);
    }
    void TearDown() override {
        // The thread is still using the pipes, so it has to be joined before they are closed.
        // Destroying a joinable std::thread would also end the whole process.
        Stop();
        for (int fd : {m_stop[0], m_stop[1], m_commands[0], m_commands[1]}) {
            ::close(fd);
        }
    }

    void Start(const GatewayOptions& faults, const FixtureOptions& fixture) {
        // The options are captured by value because the thread outlives this call, and callers
        // pass temporaries, as in Start({}, fixture).
        m_thread = std::thread([this, faults, fixture] {
            RunFixture(m_gateway, faults, fixture, m_stop[0], m_commands[0],
                       [this](FixtureEvent event, int unit) {
                           std::lock_guard lock(m_mutex);
                           m_events.emplace_back(event, unit);
                           m_changed.notify_all();
                       });
        });
    }
    void Stop() {
        // Makes a second call harmless: a test may stop the fixture itself, and TearDown then
        // calls this again.
        if (m_thread.joinable()) {
            ASSERT_EQ(::write(m_stop[1], "x", 1), 1);
            m_thread.join();
        }
    }
    void SendCommand(const std::string& line) {
        ASSERT_EQ(::write(m_commands[1], line.data(), line.size()),
                  static_cast<ssize_t>(line.size()));
    }
    // True once the fixture has reported event, in order after those already waited for.
    bool WaitFor(Event event) {
        std::unique_lock lock(m_mutex);
        // The condition looks at the next unseen event alone. A different event in that place is
        // not skipped, so the wait runs to its limit and fails.
        const bool came = m_changed.wait_for(lock, EVENT_LIMIT, [&] {
            return m_events.size() > m_seen && m_events[m_seen] == event;
        });
        // The position moves on after a success only, so a failed wait leaves the same event next
        // in line.
        m_seen += came ? 1 : 0;
        return came;
    }
    Bytes ProbeReply() {
        const std::vector<GatewayExchange> exchanges = m_gateway.Feed(Bytes{CMD_PROBE});
        // Two 0xFF bytes stand for something other than one exchange, which keeps that case apart
        // from an empty reply, meaning silence.
        return exchanges.size() == 1 ? exchanges[0].reply : Bytes{0xFF, 0xFF};
    }

    VirtualGateway m_gateway{AbsentOptions()};
    int m_stop[2] = {-1, -1};
    int m_commands[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::size_t m_seen = 0;
};

TEST_F(RunFixtureTest, UnitsTakeTheLineInTurnWithTheirOwnBlockAndFaults) {
    GatewayOptions faults;
    faults.ackReply = {WRONG_ACK};
    FixtureOptions fixture;
    fixture.units = 3;
    fixture.absentMs = 0;
    fixture.faultyUnits = {2};
    Start(faults, fixture);

    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 1}));
    EXPECT_EQ(ProbeReply(), Bytes{ACK_OK});
    EXPECT_EQ(m_gateway.Block(), UnitBlock(1));
    // An unknown line and half a command take nobody out.
    SendCommand("nex");
    // Together with the "nex" before it this completes the line "next2", which is no command. The
    // "next" that follows counts once its newline arrives with the write below, so unit 1 leaves
    // once.
    SendCommand("t2\nnext");
    SendCommand("\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 1}));
    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 2}));
    // The altered acknowledgement also answers a probe, so a probe is enough to show that unit 2
    // is faulty.
    EXPECT_EQ(ProbeReply(), Bytes{WRONG_ACK});
    EXPECT_EQ(m_gateway.Options().unit, 2);
    EXPECT_EQ(m_gateway.Block(), UnitBlock(2));
    SendCommand("next\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 2}));
    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 3}));
    SendCommand("next\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 3}));
    ASSERT_TRUE(WaitFor({FixtureEvent::NoMoreUnits, 0}));
    // The probe still makes an exchange, but with an empty reply, as no unit is left.
    EXPECT_EQ(ProbeReply(), Bytes{});
}

TEST_F(RunFixtureTest, AnEmptyFixtureAnswersNothingAndStopsAtOnce) {
    FixtureOptions fixture;
    fixture.units = 2;
    // The long gap keeps the fixture empty for the rest of the test, and Stop has to cut it short.
    fixture.absentMs = ABSENT_MS_MAX;
    Start({}, fixture);
    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 1}));
    SendCommand("next\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 1}));
    // Taken out while empty: dropped, not kept for the next unit.
    SendCommand("next\n");
    const std::vector<GatewayExchange> exchanges = m_gateway.Feed(Bytes{CMD_PROBE});
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_TRUE(exchanges[0].reply.empty());
    // Unit 0 marks an exchange that took place while no unit was in the fixture.
    EXPECT_EQ(exchanges[0].unit, 0);
    Stop();
    std::lock_guard lock(m_mutex);
    // Arrived and Left for unit 1 and nothing more: neither the second "next" nor the stop adds an
    // event.
    EXPECT_EQ(m_events.size(), 2u);
}

// No command is sent, so the one millisecond timers alone must carry the fixture through both
// units.
TEST_F(RunFixtureTest, AUnitLeavesByItselfAfterItsTime) {
    FixtureOptions fixture;
    fixture.units = 2;
    fixture.presentMs = 1;
    fixture.absentMs = 1;
    Start({}, fixture);
    for (const Event& event : {Event{FixtureEvent::Arrived, 1}, Event{FixtureEvent::Left, 1},
                               Event{FixtureEvent::Arrived, 2}, Event{FixtureEvent::Left, 2},
                               Event{FixtureEvent::NoMoreUnits, 0}}) {
        EXPECT_TRUE(WaitFor(event)) << static_cast<int>(event.first) << " " << event.second;
    }
}

}  // namespace
}  // namespace oskaren::tools
