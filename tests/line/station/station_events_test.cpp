// The station's loop on its own, against a real virtual fixture: what it tells its front end of
// each unit, in order, and what it records.

#include "line/station/station.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/gateway_process.h"
#include "tools/virtual_gateway/temp_dir.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::line {
namespace {

// Each event as one word and the unit's number, as the loop told it; the ids given are the
// scanned ones in turn, then "id1", "id2"...
class RecordedEvents : public StationEvents {
public:
    explicit RecordedEvents(std::vector<std::string> scanned = {})
        : m_scanned(std::move(scanned)) {}

    void Waiting(const std::string&) override { Add("waiting"); }
    void Missing(const std::string&) override { Add("missing"); }
    void Seen(const std::string&) override { Add("seen"); }
    // The number in a made-up id counts every ask, those answered with a scanned id included: with
    // nothing scanned the first ask gives "id1", and after eight scanned ids a ninth ask would
    // give "id9".
    UnitIdAnswer AskUnitId(const std::string&, int, std::string* unitId) override {
        const std::size_t asked = m_asked++;
        *unitId = asked < m_scanned.size() ? m_scanned[asked] : "id" + std::to_string(m_asked);
        Add("asked");
        return UnitIdAnswer::Given;
    }
    // The number told is that of the earlier unit which passed under this id, not of the unit now
    // on the fixture: "refused A of #2" comes while the third unit is being asked for.
    void UnitIdRefused(const std::string&, const RefusedUnitId& refused) override {
        Add("refused " + refused.unitId + " of #" + std::to_string(refused.number));
    }
    void Written(const StationUnit& unit) override { Add("written", unit); }
    void Verified(const StationUnit& unit) override { Add("verified", unit); }
    bool Passed(const StationUnit& unit) override {
        Add("passed", unit);
        return true;
    }
    // Reads the reason through unit.result, so the loop must have set the result before it tells
    // of a failure. A first unit that refuses its write gives "failed write-refused #1 0/1".
    bool Failed(const StationUnit& unit) override {
        Add("failed " + unit.result->reason, unit);
        return true;
    }
    void Gone(const std::string&) override { Add("gone"); }
    void Kept(const std::string&, int number) override { Add("kept #" + std::to_string(number)); }
    void Silent(const std::string&) override { Add("silent"); }
    void UnitCommandFailed(const std::string&, int number, const std::string& what) override {
        Add("command #" + std::to_string(number) + " " + what);
    }

    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // The lock is taken here and not in the overload below, which calls this one: a std::mutex
    // must not be locked again by the thread that holds it.
    void Add(const std::string& event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    // The two counts are the run's passed and failed units as they came with the event, and they
    // already include the unit itself: "written #2 1/1" is told of the second unit after one
    // failure, with its own pass counted.
    void Add(const std::string& event, const StationUnit& unit) {
        Add(event + " #" + std::to_string(unit.number) + " " + std::to_string(unit.passed) + "/" +
            std::to_string(unit.failed));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
    const std::vector<std::string> m_scanned;
    std::size_t m_asked = 0;
};

// Each test gets its own tree for the port roots, so COM31 is looked up among what its own gateway
// process published and not among the machine's ports.
class StationEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        m_roots.dev = m_dir.MakeDir("dev", 0755);
        m_roots.sys = m_dir.MakeDir("sys", 0755);
        m_roots.runtime = m_dir.Path() / "run";
    }

    // A fixture of units that each stay long enough for a write with verify, even on a busy
    // machine, and leave for the shortest absence the station is sure to see.
    void StartFixture(std::vector<std::string> options) {
        std::vector<std::string> args{"--runtime-dir", m_roots.runtime.string(),
                                      "--port",        "31",
                                      "--present",     "3000",
                                      "--absent",      "300"};
        args.insert(args.end(), options.begin(), options.end());
        m_fixture = std::make_unique<test::GatewayProcess>(OSKAREN_VIRTUAL_GATEWAY_PATH, args,
                                                           m_dir.Path());
        // The station may start only after the port can be found under m_roots. A failed assertion
        // returns from this helper alone, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_fixture->WaitForPort("COM31", m_roots)) << m_fixture->Stderr();
    }

    // count is the number of units that ends the run, failed ones included: with 4 the run is over
    // at three passed and one failed. scan decides whether the loop asks for an id, so without it
    // no "asked" appears.
    StationPlan Plan(int count, bool scan) const {
        StationPlan plan;
        plan.settings = UnpackParamBlock(tools::DefaultGatewayBlock());
        plan.count = count;
        plan.scan = scan;
        plan.roots = m_roots;
        plan.operation = "write";
        return plan;
    }

    // The unit lines of the record the station wrote.
    std::vector<nlohmann::json> RecordedUnits(const std::filesystem::path& log) const {
        // A file that cannot be opened gives an empty list, which the size checks in the tests
        // catch. Every line is taken as a unit, so those checks also hold the record to one line
        // for each unit, and a line that is not JSON makes parse throw.
        std::ifstream lines(log);
        std::vector<nlohmann::json> recorded;
        for (std::string line; std::getline(lines, line);) {
            recorded.push_back(nlohmann::json::parse(line));
        }
        return recorded;
    }

    // Declared first so that it is destroyed last: the gateway process works inside this directory
    // and has to go before it.
    tools::TempDir m_dir;
    platform::PortRoots m_roots;
    std::unique_ptr<test::GatewayProcess> m_fixture;
};

// No "gone" follows the last unit, because the run ends once the planned count is reached, without
// waiting for that unit to leave.
TEST_F(StationEventsTest, TellsEachUnitInOrderAndRecordsIt) {
    ASSERT_NO_FATAL_FAILURE(StartFixture({"--units", "2"}));
    std::vector<std::string> problems;
    Record record([&problems](const std::string& text) { problems.push_back(text); });
    std::string why;
    const std::filesystem::path log = m_dir.Path() / "record.jsonl";
    ASSERT_TRUE(record.Open(log.string(), &why)) << why;
    RecordedEvents events;
    ASSERT_TRUE(Station::CatchStopSignals());
    Station station(Plan(2, true), events, record, {});
    station.Run({"COM31"});

    EXPECT_EQ(events.Events(), (std::vector<std::string>{
                                   "waiting", "seen", "asked", "written #1 1/0", "verified #1 1/0",
                                   "passed #1 1/0", "gone", "waiting", "seen", "asked",
                                   "written #2 2/0", "verified #2 2/0", "passed #2 2/0"}));
    EXPECT_EQ(station.Passed(), 2);
    EXPECT_EQ(station.Failed(), 0);
    EXPECT_TRUE(station.RecordWritten());
    EXPECT_TRUE(problems.empty());
    // The record is still open, so its lines must have reached the file by the time Run returns,
    // not when Record is destroyed.
    const std::vector<nlohmann::json> recorded = RecordedUnits(log);
    ASSERT_EQ(recorded.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(recorded[i]["unitNumber"], i + 1);
        EXPECT_EQ(recorded[i]["unitId"], "id" + std::to_string(i + 1));
        EXPECT_EQ(recorded[i]["operation"], "write");
        EXPECT_EQ(recorded[i]["verified"], true);
    }
}

TEST_F(StationEventsTest, AUnitThatRefusesTheWriteIsFailedWithoutWrittenOrVerified) {
    // Only the first unit is faulty and only on a write, so the second shows that the station
    // carries on after a failure. The refused unit still uses up number 1, and the next is #2 with
    // 1/1.
    ASSERT_NO_FATAL_FAILURE(StartFixture(
        {"--units", "2", "--faulty-units", "1", "--wrong-ack", "--faults-on", "write"}));
    Record record([](const std::string&) {});
    RecordedEvents events;
    ASSERT_TRUE(Station::CatchStopSignals());
    Station station(Plan(2, false), events, record, {});
    station.Run({"COM31"});

    EXPECT_EQ(events.Events(),
              (std::vector<std::string>{"waiting", "seen", "failed write-refused #1 0/1", "gone",
                                        "waiting", "seen", "written #2 1/1", "verified #2 1/1",
                                        "passed #2 1/1"}));
    EXPECT_EQ(station.Passed(), 1);
    EXPECT_EQ(station.Failed(), 1);
}

// A scanned id is the unit: one whose unit failed is its retest, taken at once; one whose unit
// passed is refused once and taken when scanned again at once; another id between the two
// starts over. The record tells each.
TEST_F(StationEventsTest, ARepeatedIdIsARetestAfterAFailureAndConfirmedAfterAPass) {
    ASSERT_NO_FATAL_FAILURE(StartFixture(
        {"--units", "4", "--faulty-units", "1", "--wrong-ack", "--faults-on", "write"}));
    Record record([](const std::string&) {});
    std::string why;
    const std::filesystem::path log = m_dir.Path() / "record.jsonl";
    ASSERT_TRUE(record.Open(log.string(), &why)) << why;
    // By unit the ids are A, then A, then A B, then B A B B. The first A fails, so the second is
    // its retest. The third unit's A is refused because #2 passed, and B is taken. For the fourth,
    // B is refused, the A in between is refused too and clears the pending confirmation, so B is
    // refused again and only the B straight after it is taken.
    RecordedEvents events({"A", "A", "A", "B", "B", "A", "B", "B"});
    ASSERT_TRUE(Station::CatchStopSignals());
    Station station(Plan(4, true), events, record, {});
    station.Run({"COM31"});

    EXPECT_EQ(events.Events(), (std::vector<std::string>{"waiting",
                                                         "seen",
                                                         "asked",
                                                         "failed write-refused #1 0/1",
                                                         "gone",
                                                         "waiting",
                                                         "seen",
                                                         "asked",
                                                         "written #2 1/1",
                                                         "verified #2 1/1",
                                                         "passed #2 1/1",
                                                         "gone",
                                                         "waiting",
                                                         "seen",
                                                         "asked",
                                                         "refused A of #2",
                                                         "asked",
                                                         "written #3 2/1",
                                                         "verified #3 2/1",
                                                         "passed #3 2/1",
                                                         "gone",
                                                         "waiting",
                                                         "seen",
                                                         "asked",
                                                         "refused B of #3",
                                                         "asked",
                                                         "refused A of #2",
                                                         "asked",
                                                         "refused B of #3",
                                                         "asked",
                                                         "written #4 3/1",
                                                         "verified #4 3/1",
                                                         "passed #4 3/1"}));
    const std::vector<nlohmann::json> recorded = RecordedUnits(log);
    ASSERT_EQ(recorded.size(), 4u);
    // A null stands for a key left out of the line. repeatOf is the number of the last unit that
    // had the id: 1 for the retest of the failed A, 3 for the confirmed B.
    const std::vector<std::tuple<const char*, nlohmann::json, nlohmann::json>> expected{
        {"A", nullptr, nullptr},
        {"A", "retest", 1},
        {"B", nullptr, nullptr},
        {"B", "confirmed", 3}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [unitId, repeat, repeatOf] = expected[i];
        EXPECT_EQ(recorded[i]["unitId"], unitId);
        // Left out for an id new to the run.
        EXPECT_EQ(recorded[i].value("repeat", nlohmann::json()), repeat);
        // value gives the null default when the key is missing; a const operator[] must not be
        // used on an absent key.
        EXPECT_EQ(recorded[i].value("repeatOf", nlohmann::json()), repeatOf);
    }
}

}  // namespace
}  // namespace oskaren::line
