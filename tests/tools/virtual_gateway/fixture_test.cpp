// The fixture's units taking the line in turn, driven by "next" lines as on standard input.

#include "tools/virtual_gateway/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(UnitBlock, TellsUnitsApartByFirmwareVersionAndAcceptanceCode) {
    // The number has two different bytes, so swapping them in the version would fail: 0x01 is
    // expected first and 0x23 second.
    const ParamBlock block = UnitBlock(0x0123);
    EXPECT_EQ(block[FW_VERSION_OFFSET], 0x01);
    EXPECT_EQ(block[FW_VERSION_OFFSET + 1], 0x23);
    // The acceptance code ends in the low byte of the unit number, 0x23 here; its other bytes are
    // not checked.
    EXPECT_EQ(block[PORT_A_OFFSET + RECORD_CODE + 3], 0x23);
    EXPECT_NE(UnitBlock(1), UnitBlock(2));
}

TEST(UnitOptions, FaultsHitOnlyTheFaultyUnits) {
    GatewayOptions faults;
    faults.ackReply = {WRONG_ACK};
    FixtureOptions fixture;
    fixture.units = 4;
    fixture.faultyUnits = {3};
    EXPECT_EQ(UnitOptions(faults, fixture, 3).ackReply, Bytes{WRONG_ACK});
    // Unit 2 is not in the faulty list, so the wrong acknowledgement in faults is replaced by the
    // sound one, while its own number is still filled in.
    EXPECT_EQ(UnitOptions(faults, fixture, 2).ackReply, Bytes{ACK_OK});
    EXPECT_EQ(UnitOptions(faults, fixture, 2).unit, 2);
    // An empty list means that the faults apply to all units, not to none: unit 2, sound a moment
    // ago, now gets WRONG_ACK.
    fixture.faultyUnits.clear();
    EXPECT_EQ(UnitOptions(faults, fixture, 2).ackReply, Bytes{WRONG_ACK});
}

// The command takes the place of byte 0 of the block, so a whole request is exactly
// PARAM_BLOCK_SIZE bytes, with no header in front. The 0x5A filler is what later checks look for
// in the stored block.
Bytes WriteRequest() {
    Bytes request(PARAM_BLOCK_SIZE, 0x5A);
    request[0] = CMD_WRITE_PARAMS;
    return request;
}

const Bytes READ_REQUEST{CMD_READ_PARAMS, 0x00, 0x00};

// The one exchange that request draws from gateway.
GatewayExchange Exchange(VirtualGateway& gateway, const Bytes& request) {
    const std::vector<GatewayExchange> exchanges = gateway.Feed(request);
    // With no exchange, or several, the caller gets a default one instead of an index out of
    // range. Tests that expect silence therefore check noReply or the unit too, since an empty
    // reply alone would not tell the two apart.
    return exchanges.size() == 1 ? exchanges[0] : GatewayExchange{};
}

// For each of count probes, whether it was dropped.
std::vector<bool> DroppedProbes(VirtualGateway& gateway, int count) {
    std::vector<bool> dropped;
    for (int i = 0; i < count; ++i) {
        const GatewayExchange exchange = Exchange(gateway, Bytes{CMD_PROBE});
        // The two sides must agree: a probe silent for some other reason fails here, and so does a
        // probe marked as dropped that still got a reply.
        EXPECT_EQ(exchange.reply.empty(), exchange.noReply == NoReply::Dropped);
        dropped.push_back(exchange.noReply == NoReply::Dropped);
    }
    return dropped;
}

TEST(DropProbes, LosesTheSameProbesOfAUnitInEveryRunAndOnlyProbes) {
    GatewayOptions faults;
    faults.dropProbesPercent = 30;
    faults.seed = 7;
    FixtureOptions fixture;
    fixture.units = 3;
    VirtualGateway first(UnitOptions(faults, fixture, 2));
    const std::vector<bool> dropped = DroppedProbes(first, 200);
    // 30 percent of 200 probes is 60 on average; the count has to lie from 41 to 79.
    const auto lost = std::count(dropped.begin(), dropped.end(), true);
    // A fixed seed: these bounds are no matter of luck.
    EXPECT_GT(lost, 40);
    EXPECT_LT(lost, 80);
    // Other requests neither lose replies nor move the stream on.
    EXPECT_EQ(Exchange(first, READ_REQUEST).reply.size(), PARAM_BLOCK_SIZE);
    EXPECT_EQ(Exchange(first, Bytes{CMD_SELF_TEST}).reply, (Bytes{ACK_OK, ACK_OK}));

    // Unit 2 again, after another unit drew probes of its own on the same gateway.
    VirtualGateway again(UnitOptions(faults, fixture, 1));
    // The results are thrown away; the 17 probes only move unit 1's stream on. If Replace carried
    // that position over, unit 2's losses would be shifted and the next comparison would fail.
    DroppedProbes(again, 17);
    again.Replace(UnitOptions(faults, fixture, 2), UnitBlock(2));
    EXPECT_EQ(DroppedProbes(again, 200), dropped);

    // The same seed with another unit number must lose other probes, and so must the same unit
    // with seed 8 below: both values go into the pattern.
    again.Replace(UnitOptions(faults, fixture, 3), UnitBlock(3));
    EXPECT_NE(DroppedProbes(again, 200), dropped);
    faults.seed = 8;
    again.Replace(UnitOptions(faults, fixture, 2), UnitBlock(2));
    EXPECT_NE(DroppedProbes(again, 200), dropped);
}

TEST(DropProbes, NoneAndAllAreExact) {
    for (const std::uint32_t percent : {0u, 100u}) {
        VirtualGateway gateway({.dropProbesPercent = percent});
        const std::vector<bool> dropped = DroppedProbes(gateway, 50);
        // The limits leave no room for chance: one lost probe at 0 percent, or one answered probe
        // at 100 percent, breaks the count.
        EXPECT_EQ(std::count(dropped.begin(), dropped.end(), true), percent == 0 ? 0 : 50)
            << percent;
    }
}

TEST(RestartAfterWrite, IsSilentAfterAStoredWriteAndEndsWithTheUnit) {
    // A minute is far longer than the test runs, so the restart cannot end between two requests
    // and let one of them be answered.
    VirtualGateway gateway({.unit = 1, .restartAfterWriteMs = 60000});
    // Before any write it answers as usual.
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).reply, Bytes{ACK_OK});
    const GatewayExchange write = Exchange(gateway, WriteRequest());
    EXPECT_EQ(write.reply, Bytes{ACK_OK});
    // The write itself is still acknowledged; the exchange tells how long the silence after it
    // lasts.
    EXPECT_EQ(write.restartMs, 60000u);
    for (const Bytes& request : {Bytes{CMD_PROBE}, READ_REQUEST, Bytes{CMD_SELF_TEST}}) {
        const GatewayExchange silent = Exchange(gateway, request);
        EXPECT_TRUE(silent.reply.empty());
        EXPECT_EQ(silent.noReply, NoReply::Restarting);
        // A restarting unit still holds the line, so its number is reported, unlike the 0 of an
        // empty line.
        EXPECT_EQ(silent.unit, 1);
    }
    // Looks at the block directly, because a read request would get no answer during the restart.
    EXPECT_EQ(gateway.Block()[1], 0x5A);
    // The next unit on the line is not restarting.
    gateway.Replace({.unit = 2}, UnitBlock(2));
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).reply, Bytes{ACK_OK});
}

TEST(RestartAfterWrite, AnswersAgainWithTheWrittenBlockOnceItsTimeIsOver) {
    constexpr std::uint32_t RESTART_MS = 50;
    VirtualGateway gateway({.unit = 1, .restartAfterWriteMs = RESTART_MS});
    const Bytes written = WriteRequest();
    ASSERT_EQ(Exchange(gateway, written).reply, Bytes{ACK_OK});
    // Sleeps 100 ms against a restart of 50 ms. sleep_for may wake late but not early, so a slow
    // machine only adds margin.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * RESTART_MS));
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).reply, Bytes{ACK_OK});
    const Bytes readBack = Exchange(gateway, READ_REQUEST).reply;
    ASSERT_EQ(readBack.size(), PARAM_BLOCK_SIZE);
    // Compares only the bytes in front of the versions: a unit keeps its own version bytes
    // whatever a write holds there.
    EXPECT_EQ(Bytes(readBack.begin(), readBack.begin() + FW_VERSION_OFFSET),
              Bytes(written.begin(), written.begin() + FW_VERSION_OFFSET));
}

TEST(RestartAfterWrite, ARefusedWriteDoesNotRestart) {
    VirtualGateway gateway({.ackReply = {WRONG_ACK}, .restartAfterWriteMs = 60000});
    EXPECT_EQ(Exchange(gateway, WriteRequest()).reply, Bytes{WRONG_ACK});
    // Had the refused write started a restart, this probe would get an empty reply instead of the
    // wrong acknowledgement.
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).reply, Bytes{WRONG_ACK});
}

TEST(UnitOptions, ADeadUnitNeverAnswersWhateverTheFaults) {
    GatewayOptions faults;
    faults.ackReply = {WRONG_ACK};
    FixtureOptions fixture;
    fixture.units = 3;
    fixture.deadUnits = {2};
    // Unit 2 is in both lists, and being dead wins: its probe gets no reply at all, not WRONG_ACK.
    // Unit 3 is only faulty and shows the difference at the end.
    fixture.faultyUnits = {2, 3};
    VirtualGateway gateway(UnitOptions(faults, fixture, 2));
    for (const Bytes& request :
         {Bytes{CMD_PROBE}, READ_REQUEST, Bytes{CMD_SELF_TEST}, WriteRequest()}) {
        const GatewayExchange exchange = Exchange(gateway, request);
        EXPECT_TRUE(exchange.reply.empty());
        EXPECT_EQ(exchange.noReply, NoReply::Dead);
        EXPECT_EQ(exchange.unit, 2);
    }
    // The last request in the loop was a write; a dead unit must not store it either.
    EXPECT_EQ(gateway.Block(), DefaultGatewayBlock());
    gateway.Replace(UnitOptions(faults, fixture, 3), UnitBlock(3));
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).reply, Bytes{WRONG_ACK});
}

TEST(UnitOptions, WithASwapAUnitLeavesWithItsReadBackOnly) {
    FixtureOptions fixture;
    fixture.units = 2;
    // Zero still turns the swap on: unit 1 leaves below as soon as its read-back is answered.
    fixture.swapWithinMs = 0;
    GatewayOptions faults;
    faults.ackReply = {WRONG_ACK};
    fixture.faultyUnits = {2};
    VirtualGateway gateway(UnitOptions(faults, fixture, 1));
    // A read before any write is no read-back.
    EXPECT_FALSE(Exchange(gateway, READ_REQUEST).unitLeaves);
    // The accepted write arms the departure, and the next read sets it off.
    EXPECT_EQ(Exchange(gateway, WriteRequest()).reply, Bytes{ACK_OK});
    const GatewayExchange readBack = Exchange(gateway, READ_REQUEST);
    EXPECT_EQ(readBack.reply.size(), PARAM_BLOCK_SIZE);
    EXPECT_TRUE(readBack.unitLeaves);
    EXPECT_EQ(readBack.unit, 1);
    const GatewayExchange after = Exchange(gateway, Bytes{CMD_PROBE});
    // The read-back itself was answered in full; only the request after it finds the line empty,
    // with unit 0.
    EXPECT_EQ(after.noReply, NoReply::Absent);
    EXPECT_EQ(after.unit, 0);

    // A write the unit refused arms nothing.
    gateway.Replace(UnitOptions(faults, fixture, 2), UnitBlock(2));
    EXPECT_EQ(Exchange(gateway, WriteRequest()).reply, Bytes{WRONG_ACK});
    EXPECT_FALSE(Exchange(gateway, READ_REQUEST).unitLeaves);
    // Unit 2 still answers for the line, so neither the refused write nor the read after it took
    // it out.
    EXPECT_EQ(Exchange(gateway, Bytes{CMD_PROBE}).unit, 2);
}

// Runs RunFixture on a thread of its own, steered through two pipes: one byte on m_stop ends it,
// and text on m_commands stands in for standard input. Its events are collected under m_mutex, and
// WaitFor lets the test thread follow them in order.
class RunFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(m_commands, O_CLOEXEC), 0);
    }
    void TearDown() override {
        // The thread must be joined before the pipes are closed, as it may still be waiting on
        // their read ends.
        Stop();
        for (int fd : {m_stop[0], m_stop[1], m_commands[0], m_commands[1]}) {
            ::close(fd);
        }
    }

    void Start(const GatewayOptions& faults, const FixtureOptions& fixture) {
        // The options are copied into the thread, which outlives this call; references to the
        // caller's objects could dangle.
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
        // Makes a second call harmless: a test may stop the fixture itself, and TearDown calls
        // this again.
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
        // Only the next unseen event counts. An unexpected one is not skipped: the wait then runs
        // to its limit and returns false. The size is tested first so that the index stays in
        // range.
        const bool came = m_changed.wait_for(lock, EVENT_LIMIT, [&] {
            return m_events.size() > m_seen && m_events[m_seen] == event;
        });
        m_seen += came ? 1 : 0;
        return came;
    }
    Bytes ProbeReply() {
        const std::vector<GatewayExchange> exchanges = m_gateway.Feed(Bytes{CMD_PROBE});
        // Two 0xFF bytes mark a wrong number of exchanges; an empty result would look like a probe
        // that went unanswered.
        return exchanges.size() == 1 ? exchanges[0].reply : Bytes{0xFF, 0xFF};
    }

    VirtualGateway m_gateway{AbsentOptions()};
    int m_stop[2] = {-1, -1};
    int m_commands[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    // Index of the event the next WaitFor call expects.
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
    SendCommand("t2\nnext");
    SendCommand("\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 1}));
    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 2}));
    EXPECT_EQ(ProbeReply(), Bytes{WRONG_ACK});
    EXPECT_EQ(m_gateway.Options().unit, 2);
    EXPECT_EQ(m_gateway.Block(), UnitBlock(2));
    SendCommand("next\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 2}));
    ASSERT_TRUE(WaitFor({FixtureEvent::Arrived, 3}));
    SendCommand("next\n");
    ASSERT_TRUE(WaitFor({FixtureEvent::Left, 3}));
    ASSERT_TRUE(WaitFor({FixtureEvent::NoMoreUnits, 0}));
    EXPECT_EQ(ProbeReply(), Bytes{});
}

TEST_F(RunFixtureTest, AnEmptyFixtureAnswersNothingAndStopsAtOnce) {
    FixtureOptions fixture;
    fixture.units = 2;
    // The longest gap keeps unit 2 away, so Stop has to break into the wait; otherwise its join
    // would sit it out.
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
    EXPECT_EQ(exchanges[0].unit, 0);
    Stop();
    std::lock_guard lock(m_mutex);
    // Stop has joined the thread, so no event can follow: unit 1's arrival and departure are all
    // there is, without a NoMoreUnits.
    EXPECT_EQ(m_events.size(), 2u);
}

TEST_F(RunFixtureTest, AUnitLeavesByItselfAfterItsTime) {
    FixtureOptions fixture;
    fixture.units = 2;
    fixture.presentMs = 1;
    fixture.absentMs = 1;
    Start({}, fixture);
    // No command is sent. Events are stored as they come, so none is missed even though a unit
    // stays for just 1 ms.
    for (const Event& event : {Event{FixtureEvent::Arrived, 1}, Event{FixtureEvent::Left, 1},
                               Event{FixtureEvent::Arrived, 2}, Event{FixtureEvent::Left, 2},
                               Event{FixtureEvent::NoMoreUnits, 0}}) {
        EXPECT_TRUE(WaitFor(event)) << static_cast<int>(event.first) << " " << event.second;
    }
}

}  // namespace
}  // namespace oskaren::tools
