// The fixture's units as the line meets them: the real oskaren-virtual-gateway across a process
// boundary, reached by the real link through the port it publishes, and its own event log read
// back to count what each physical unit was sent.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "link/hex_bytes.h"
#include "link/param_block.h"
#include "link/serial_link.h"
#include "platform/serial/com_ports.h"
#include "tests/support/edited_settings.h"
#include "tests/support/pty_fixture.h"
#include "tests/tools/oskarenctl/piped_process.h"
#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A file that can't be opened gives an empty string, so this can be used in a failure message
// whether or not the program wrote anything.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What unit holds after a write of written: the bytes before the versions, and its own versions.
ParamBlock HeldAfterWrite(const ParamBlock& written, int unit) {
    ParamBlock held = tools::UnitBlock(unit);
    // The copy ends at FW_VERSION_OFFSET. Everything from there on stays as UnitBlock made it,
    // which is how a read back can tell one unit from another after the same write.
    std::copy_n(written.begin(), FW_VERSION_OFFSET, held.begin());
    return held;
}

// Runs one gateway process per test in a temporary directory. A test calls Start, waits for a
// unit's arrival line, opens the link, and at the end calls StopAndReadEvents for the log. The
// link and the port roots are shared by the whole test process, so TearDown closes the one and
// puts back the other.
class FixtureProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        m_roots.dev = m_dir.MakeDir("dev", 0755);
        m_roots.sys = m_dir.MakeDir("sys", 0755);
        // Only named here, not created, unlike the two above. The gateway gets the same path as
        // --runtime-dir, and that is how this process finds the port it publishes.
        m_roots.runtime = m_dir.Path() / "run";
        // Must be read before the next line replaces the roots, or TearDown would have nothing to
        // go back to.
        m_previousRoots = platform::CurrentPortRoots();
        platform::SetPortRoots(m_roots);
    }
    void TearDown() override {
        // Closed here as well because a failed assertion can end a test before StopAndReadEvents,
        // and the next test uses the same link.
        TheSerialLink().ClosePort();
        platform::SetPortRoots(m_previousRoots);
    }

    // The program as COM<number>, once it serves; its lines come by AwaitLine, "next" goes to
    // its standard input.
    void Start(int number, std::vector<std::string> options) {
        m_number = number;
        std::vector<std::string> words{
            OSKAREN_VIRTUAL_GATEWAY_PATH, "--runtime-dir", m_roots.runtime.string(), "--port",
            std::to_string(number),       "--events",      EventsPath().string()};
        words.insert(words.end(), options.begin(), options.end());
        // Standard error goes to a file, so the assertions can show it when the program doesn't
        // start or ends badly.
        m_process = std::make_unique<test::PipedProcess>(words, m_dir.Path() / "stderr");
        // The port can be opened only once this line is out. The group in the pattern gives the
        // device behind the port.
        m_serving = AwaitLine(std::regex("^Serving COM[0-9]+ at (.+)$"));
        ASSERT_FALSE(m_serving.empty()) << ReadText(m_dir.Path() / "stderr");
    }
    std::filesystem::path EventsPath() const { return m_dir.Path() / "events.jsonl"; }
    std::string Com() const { return "COM" + std::to_string(m_number); }

    // The first group of the next line that matches pattern (the whole line without a group);
    // empty when the output ends first.
    std::string AwaitLine(const std::regex& pattern) {
        // Lines that don't match are used up, so a test must wait for lines in the order they are
        // printed. One that was passed over can be found only in m_out.
        while (const std::optional<std::string> line = m_process->ReadLine()) {
            m_out += *line + "\n";
            std::smatch match;
            if (std::regex_search(*line, match, pattern)) {
                // size() counts the whole match as well, so more than 1 means the pattern has a
                // group.
                return match.size() > 1 ? match[1].str() : match[0].str();
            }
        }
        return {};
    }
    void Next() { ASSERT_TRUE(m_process->WriteLine("next")); }

    // Stops the program, reads the rest of its lines and returns its event log, each line
    // parsed.
    std::vector<json> StopAndReadEvents() {
        TheSerialLink().ClosePort();
        EXPECT_TRUE(m_process->Signal(SIGTERM));
        // An orderly stop is part of what each test checks: the program must end by itself with
        // status 0 after the signal.
        EXPECT_EQ(m_process->WaitForExit(), 0) << ReadText(m_dir.Path() / "stderr");
        // Takes in the lines no test waited for. Only after this loop does m_out hold the complete
        // output.
        while (const std::optional<std::string> line = m_process->ReadLine()) {
            m_out += *line + "\n";
        }
        std::vector<json> events;
        std::istringstream lines(ReadText(EventsPath()));
        for (std::string line; std::getline(lines, line);) {
            // With exceptions off, a broken line becomes a discarded value, and the check below
            // can report its text instead of the test ending in a throw.
            events.push_back(json::parse(line, nullptr, false));
            EXPECT_FALSE(events.back().is_discarded()) << line;
        }
        return events;
    }

    // Declared before m_process and so destroyed after it: the directory outlives the object that
    // runs the program in it.
    test::TempDir m_dir;
    platform::PortRoots m_roots;
    platform::PortRoots m_previousRoots;
    int m_number = 0;
    std::unique_ptr<test::PipedProcess> m_process;
    std::string m_serving;  // the first node's device
    std::string m_out;      // the lines read so far
};

std::vector<json> Exchanges(const std::vector<json>& events, const std::string& kind) {
    std::vector<json> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found), [&](const json& event) {
        // The event is tested first because only exchanges are sure to have a kind, and a constant
        // json object must not be indexed with a key it lacks.
        return event["event"] == "exchange" && event["kind"] == kind;
    });
    return found;
}

TEST_F(FixtureProcessTest, LosesTheProbesItsSeedChoosesAndLogsEachExchange) {
    // A lost probe costs the link its settling time: a few are enough.
    constexpr int PROBES = 10;
    Start(31, {"--units", "1", "--drop-probes", "40", "--seed", "9"});
    ASSERT_EQ(AwaitLine(std::regex("^unit 1 arrives$")), "unit 1 arrives");
    ASSERT_EQ(TheSerialLink().OpenPort(31, 9600), 1);
    std::vector<bool> lost;
    for (int i = 0; i < PROBES; ++i) {
        // True stands for a lost probe, the opposite of what ProbeGateway returns.
        lost.push_back(!ProbeGateway(TheSerialLink()));
    }
    // Unit 1's stream played here: the same probes go.
    tools::FixtureOptions fixture;
    fixture.units = 1;
    // The same gateway model in this process, with the options unit 1 gets from the same
    // percentage and seed. It must be fed as many probes as the real one for the two lists to
    // match.
    tools::VirtualGateway same(
        tools::UnitOptions({.dropProbesPercent = 40, .seed = 9}, fixture, 1));
    std::vector<bool> expected;
    for (int i = 0; i < PROBES; ++i) {
        expected.push_back(same.Feed(std::vector<std::uint8_t>{CMD_PROBE})[0].reply.empty());
    }
    EXPECT_EQ(lost, expected);
    // Both outcomes must occur. If all probes were lost, or none, the lists could agree without
    // showing that the seed chooses.
    EXPECT_NE(std::count(lost.begin(), lost.end(), true), 0);
    EXPECT_NE(std::count(lost.begin(), lost.end(), false), 0);

    const std::vector<json> events = StopAndReadEvents();
    // front() and back() below need events to be there, and "serving" and "stopped" are two
    // separate ones.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front()["event"], "serving");
    EXPECT_EQ(events.front()["port"], "COM31");
    EXPECT_EQ(events.front()["device"], m_serving);
    EXPECT_EQ(events.back()["event"], "stopped");
    const std::vector<json> probes = Exchanges(events, "probe");
    ASSERT_EQ(probes.size(), static_cast<std::size_t>(PROBES));
    for (int i = 0; i < PROBES; ++i) {
        EXPECT_EQ(probes[i]["unit"], 1);
        EXPECT_EQ(probes[i]["device"], m_serving);
        EXPECT_EQ(probes[i]["request"], "F1");
        EXPECT_EQ(probes[i]["reply"], lost[i] ? "" : "AA") << i;
        // value() gives the empty string when the key is missing, so an answered probe may leave
        // "noReply" out.
        EXPECT_EQ(probes[i].value("noReply", ""), lost[i] ? "dropped" : "") << i;
    }
    // Equal times pass, since is_sorted objects only to a later event with a smaller time.
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](const json& a, const json& b) {
        return a["ms"].get<double>() < b["ms"].get<double>();
    }));
    EXPECT_NE(m_out.find("unit 1  probe     F1 -> (no reply: dropped)\n"), std::string::npos)
        << m_out;
}

TEST_F(FixtureProcessTest, AfterAWriteTheUnitIsSilentForItsRestartThenHoldsTheBlock) {
    constexpr int RESTART_MS = 1000;
    Start(32, {"--units", "1", "--restart-after-write", std::to_string(RESTART_MS)});
    ASSERT_FALSE(AwaitLine(std::regex("^unit 1 arrives$")).empty());
    ASSERT_EQ(TheSerialLink().OpenPort(32, 9600), 1);
    ASSERT_TRUE(ProbeGateway(TheSerialLink()));
    const ParamBlock written = PackParamBlock(test::EditedSettings());
    // Taken before the write is sent, so the time measured below covers the whole restart and
    // can't come out short of it.
    const Clock::time_point writing = Clock::now();
    TheSerialLink().PurgeAll();
    ASSERT_TRUE(WriteParamBlock(TheSerialLink(), written));
    // The work is in the condition: probe until one is answered or the wait runs out. If it runs
    // out, the unit is still silent and the read below fails.
    while (!ProbeGateway(TheSerialLink()) && Clock::now() - writing < test::GENEROUS_WAIT) {
    }
    EXPECT_GE(Clock::now() - writing, std::chrono::milliseconds(RESTART_MS));
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // The written settings survived the restart, while the versions are still unit 1's own.
    EXPECT_EQ(block, HeldAfterWrite(written, 1));

    const std::vector<json> events = StopAndReadEvents();
    const std::vector<json> writes = Exchanges(events, "write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["unit"], 1);
    EXPECT_EQ(writes[0]["reply"], "AA");
    EXPECT_EQ(writes[0]["restartMs"], RESTART_MS);
    // After the write: silent probes, then answered ones, never silent again.
    bool answered = false;
    for (const json& probe : Exchanges(events, "probe")) {
        // The probe that was answered before the write says nothing about the restart.
        if (probe["ms"].get<double>() < writes[0]["ms"].get<double>()) {
            continue;
        }
        // Once true this stays true. Replies of none, none, AA expect "restarting", "restarting"
        // and no reason, and a silent probe after the AA would fail.
        answered = answered || probe["reply"] == "AA";
        EXPECT_EQ(probe.value("noReply", ""), answered ? "" : "restarting") << probe.dump();
        EXPECT_EQ(probe["unit"], 1);
    }
    // Without an answered probe the loop would have accepted endless silence.
    EXPECT_TRUE(answered);
}

TEST_F(FixtureProcessTest, ASwapPutsTheNextUnitInSoonAfterTheReadBack) {
    constexpr int SWAP_MS = 400;
    // The usual absence is set to 60000 ms, far from the 400 ms of the swap, so the two can't be
    // confused.
    Start(33, {"--units", "3", "--swap-within", std::to_string(SWAP_MS), "--absent", "60000"});
    ASSERT_FALSE(AwaitLine(std::regex("^unit 1 arrives$")).empty());
    ASSERT_EQ(TheSerialLink().OpenPort(33, 9600), 1);
    // A read before the write is no read-back: unit 1 stays.
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    EXPECT_EQ(block, tools::UnitBlock(1));
    const ParamBlock written = PackParamBlock(test::EditedSettings());
    TheSerialLink().PurgeAll();
    ASSERT_TRUE(WriteParamBlock(TheSerialLink(), written));
    // Taken before the read back, and the swap starts only after it, so the lower bound below is
    // sound.
    const Clock::time_point readingBack = Clock::now();
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // Unit 1 still answers its own read back and leaves after that.
    EXPECT_EQ(block, HeldAfterWrite(written, 1));
    while (!ProbeGateway(TheSerialLink()) && Clock::now() - readingBack < test::GENEROUS_WAIT) {
    }
    EXPECT_GE(Clock::now() - readingBack, std::chrono::milliseconds(SWAP_MS));
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // Unit 2 has its own block, untouched by the write that went to unit 1.
    EXPECT_EQ(block, tools::UnitBlock(2));

    const std::vector<json> events = StopAndReadEvents();
    // The exchange that sends the unit away is known by this key, so the earlier read, before the
    // write, isn't picked.
    const auto readBack = std::find_if(events.begin(), events.end(),
                                       [](const json& e) { return e.contains("unitLeaves"); });
    ASSERT_NE(readBack, events.end());
    EXPECT_EQ((*readBack)["unit"], 1);
    EXPECT_EQ((*readBack)["kind"], "read");
    // Both searches start at the read back. From the beginning, the arrival found would be that of
    // unit 1.
    const auto left =
        std::find_if(readBack, events.end(), [](const json& e) { return e["event"] == "leaves"; });
    const auto arrived =
        std::find_if(readBack, events.end(), [](const json& e) { return e["event"] == "arrives"; });
    ASSERT_NE(left, events.end());
    ASSERT_NE(arrived, events.end());
    EXPECT_EQ((*left)["unit"], 1);
    EXPECT_EQ((*left)["afterReadBack"], true);
    EXPECT_EQ((*arrived)["unit"], 2);
    // Measured on the gateway's own times, from the leaving of unit 1 to the arrival of unit 2,
    // without the link's waits.
    EXPECT_GE((*arrived)["ms"].get<double>() - (*left)["ms"].get<double>(), SWAP_MS);
    // Nobody answers between the two units.
    for (auto event = readBack + 1; event != arrived; ++event) {
        if ((*event)["event"] == "exchange") {
            EXPECT_EQ((*event)["noReply"], "absent") << event->dump();
        }
    }
    // None of the probing and reading after the swap caused a second write.
    EXPECT_EQ(Exchanges(events, "write").size(), 1u);
    EXPECT_NE(m_out.find("unit 1 leaves after its read-back\n"), std::string::npos) << m_out;
}

TEST_F(FixtureProcessTest, ADeadUnitIsThereButNeverAnswers) {
    // No absence between units, so each "next" brings the following unit without a gap.
    Start(34, {"--units", "3", "--dead-units", "2", "--absent", "0"});
    ASSERT_FALSE(AwaitLine(std::regex("^unit 1 arrives$")).empty());
    ASSERT_EQ(TheSerialLink().OpenPort(34, 9600), 1);
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
    Next();
    ASSERT_FALSE(AwaitLine(std::regex("^unit 2 arrives$")).empty());
    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    ParamBlock block{};
    EXPECT_FALSE(ReadParamBlock(TheSerialLink(), block));
    TheSerialLink().PurgeAll();
    // The third and last request to unit 2, after a probe and a read. The count of 3 below relies
    // on each of these calls sending exactly one exchange.
    EXPECT_FALSE(WriteParamBlock(TheSerialLink(), PackParamBlock(test::EditedSettings())));
    Next();
    ASSERT_FALSE(AwaitLine(std::regex("^unit 3 arrives$")).empty());
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    EXPECT_EQ(block, tools::UnitBlock(3));

    const std::vector<json> events = StopAndReadEvents();
    int unitTwo = 0;
    for (const json& event : events) {
        if (event["event"] == "exchange" && event["unit"] == 2) {
            ++unitTwo;
            EXPECT_EQ(event["reply"], "");
            EXPECT_EQ(event["noReply"], "dead");
        }
    }
    // Requests to a dead unit are still logged under its number, and none is repeated by the link.
    EXPECT_EQ(unitTwo, 3);
    EXPECT_NE(m_out.find("unit 2  probe     F1 -> (no reply: dead)\n"), std::string::npos) << m_out;
}

TEST_F(FixtureProcessTest, EachUnitComesOnANewNodeAndTheOldOneVanishes) {
    Start(35, {"--units", "3", "--new-node-per-unit", "--absent", "0"});
    std::vector<std::string> devices{AwaitLine(std::regex("^unit 1 arrives at (.+)$"))};
    // For the first unit the arrival line and the "Serving" line name the same device.
    EXPECT_EQ(devices[0], m_serving);
    ParamBlock block{};
    for (int unit = 1; unit <= 3; ++unit) {
        if (unit > 1) {
            Next();
            devices.push_back(
                AwaitLine(std::regex("^unit " + std::to_string(unit) + " arrives at (.+)$")));
            ASSERT_FALSE(devices.back().empty()) << m_out;
            // For unit 2 this compares devices[1] with devices[0]. Only neighbours are compared
            // here.
            EXPECT_NE(devices[unit - 1], devices[unit - 2]);
            // The link still holds the node of the unit before, which has gone.
            EXPECT_FALSE(ProbeGateway(TheSerialLink()));
            // The old node has to be let go before the same port number is opened on the new one.
            TheSerialLink().ClosePort();
        }
        // The name is the same for all units, and it must already lead to the new node when the
        // arrival line is out.
        EXPECT_EQ(platform::ResolveComName(Com(), m_roots), devices[unit - 1]);
        ASSERT_EQ(TheSerialLink().OpenPort(35, 9600), 1);
        ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
        EXPECT_EQ(block, tools::UnitBlock(unit));
    }

    const std::vector<json> events = StopAndReadEvents();
    std::vector<std::string> arrivals;
    for (const json& event : events) {
        if (event["event"] == "arrives") {
            arrivals.push_back(event["device"]);
            const ParamBlock held = tools::UnitBlock(event["unit"].get<int>());
            EXPECT_EQ(event["block"], HexBytesText(held));
        }
        // Unit 0 has no entry in the list, and the index 0 - 1 would make at() throw. Unit 1 is
        // found at index 0.
        if (event["event"] == "exchange" && event["unit"] != 0) {
            EXPECT_EQ(event["device"], devices.at(event["unit"].get<int>() - 1));
        }
    }
    // Compares order and number as well: three arrivals in the log, on the devices printed for
    // them.
    EXPECT_EQ(arrivals, devices);
}

TEST_F(FixtureProcessTest, WithANodePerUnitThePortIsWithdrawnBetweenUnits) {
    // The long absence keeps the port empty while the test looks. With 0, unit 2 could arrive
    // before the check.
    Start(36, {"--units", "2", "--new-node-per-unit", "--absent", "60000"});
    ASSERT_FALSE(AwaitLine(std::regex("^unit 1 arrives at ")).empty());
    EXPECT_TRUE(platform::ResolveComName(Com(), m_roots));
    Next();
    ASSERT_FALSE(AwaitLine(std::regex("^unit 1 leaves$")).empty());
    // The name must already be gone when the line about leaving has been read.
    EXPECT_FALSE(platform::ResolveComName(Com(), m_roots));
    // Called for its effect only: it stops the program and completes m_out for the check below.
    StopAndReadEvents();
    // The leading newline makes this a whole line, and ends_with makes it the last one.
    EXPECT_TRUE(m_out.ends_with("\nStopped; COM36 withdrawn\n")) << m_out;
}

}  // namespace
}  // namespace oskaren
