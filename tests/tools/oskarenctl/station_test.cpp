// oskarenctl station against real virtual fixtures on which units come and go. A test takes a
// unit out ("next" on the fixture's standard input) once the station has reported it, as an
// operator does; the fixture then stays empty for the documented minimum absence.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "line/record/sha256.h"
#include "line/settings/settings_file.h"
#include "line/station/station.h"
#include "link/param_block.h"
#include "tests/support/edited_settings.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tests/tools/oskarenctl/piped_process.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

using json = nlohmann::json;

const std::string MIN_ABSENCE = std::to_string(STATION_MIN_ABSENCE_MS);

// The record's lines about units and ports, without the run's own lines.
std::vector<json> RecordLines(const std::string& text) {
    return test::PortLinesOf(text);
}

// A line of standard output as JSON: a unit's entry in the --json document (after the first,
// with the comma that parts it from the one before), a --json-lines event; discarded otherwise.
json LineJson(const std::string& line) {
    return json::parse(line.starts_with(",") ? line.substr(1) : line, nullptr, false);
}

// The unit a line tells of, as text, as the document's entry or as a --json-lines "unit" event;
// empty for any other line.
std::string UnitPortOf(const std::string& line) {
    std::smatch unit;
    if (std::regex_search(line, unit, std::regex("^#[0-9]+ (COM[0-9]+) "))) {
        return unit[1];
    }
    const json entry = LineJson(line);
    if (entry.is_object() && entry.contains("unit") && entry.value("event", "unit") == "unit") {
        return entry["port"];
    }
    return "";
}

// Standard output read whole, as --json's one document; discarded when it is not one.
json DocumentOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return json::parse(text, nullptr, false);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
        ++found;
    }
    return found;
}

// The 40 bytes as the fixture's log shows them, e.g. "A0 00 02 ... (40 bytes)".
std::string Hex(const ParamBlock& block) {
    std::string text;
    for (std::uint8_t byte : block) {
        // Room for a space, two hex digits and the terminating null. The first byte finds text
        // empty and gets no space, so A0 00 becomes "A0 00".
        char digits[4];
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text + " (40 bytes)";
}

class StationTest : public test::CtlTest {
protected:
    // The same EditedSettings() are packed again in the twenty-unit test to work out the expected
    // block, so the two uses must stay alike.
    void SetUp() override {
        CtlTest::SetUp();
        test::WriteFile(File("plant.json"), FormatSettingsFile(test::EditedSettings(), false));
    }

    // A fixture as COM<number>; "next" on its input takes the present unit out.
    test::PipedProcess& StartFixture(int number, std::vector<std::string> options) {
        const std::filesystem::path dir = m_dir.MakeDir("fixture" + std::to_string(number));
        std::vector<std::string> words{OSKAREN_VIRTUAL_GATEWAY_PATH,     "--runtime-dir",
                                       m_roots.runtime.string(),         "--port",
                                       std::to_string(number),           "--log",
                                       (dir / "exchanges.log").string(), "--events",
                                       (dir / "events.jsonl").string()};
        words.insert(words.end(), options.begin(), options.end());
        m_fixtures[number] =
            std::make_unique<test::PipedProcess>(words, dir / "stderr", dir / "stdout");
        const auto deadline = std::chrono::steady_clock::now() + test::PROCESS_START_LIMIT;
        while (!platform::ResolveComName(Com(number), m_roots) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(platform::ResolveComName(Com(number), m_roots)) << Com(number);
        return *m_fixtures[number];
    }
    std::string FixtureLog(int number) const {
        return test::ReadFile(m_dir.Path() / ("fixture" + std::to_string(number)) /
                              "exchanges.log");
    }

    // The station; fileSizeLimit, when not 0, is the most bytes it may write into a file, as a
    // nearly full disk would have it.
    std::unique_ptr<test::PipedProcess> StartStation(std::vector<std::string> args,
                                                     std::size_t fileSizeLimit = 0) {
        std::vector<std::string> words;
        if (fileSizeLimit != 0) {
            words = {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit)};
        }
        words.insert(words.end(), {OSKARENCTL_PATH, "--runtime-dir", m_roots.runtime.string(),
                                   "--log", File("record.jsonl").string()});
        words.insert(words.end(), args.begin(), args.end());
        return std::make_unique<test::PipedProcess>(words, File("station.stderr"));
    }

    // How many writes each unit of the fixture acknowledged or not, by its own event log.
    std::map<int, int> WritesPerUnit(int number) const {
        std::map<int, int> writes;
        for (const json& event : test::JsonLinesOf(test::ReadFile(EventsPath(number)))) {
            if (event.value("kind", "") == "write") {
                ++writes[event["unit"].get<int>()];
            }
        }
        return writes;
    }
    std::filesystem::path EventsPath(int number) const {
        return m_dir.Path() / ("fixture" + std::to_string(number)) / "events.jsonl";
    }

    // Reads the station's lines to its end, taking each reported unit out of its fixture.
    std::vector<std::string> OperateUntilDone(test::PipedProcess& station) {
        std::vector<std::string> lines;
        while (std::optional<std::string> line = station.ReadLine()) {
            lines.push_back(*line);
            if (const std::string port = UnitPortOf(*line); !port.empty()) {
                m_fixtures.at(std::stoi(port.substr(3)))->WriteLine("next");
            }
        }
        return lines;
    }

    bool RecordIsValid(const std::string& name = "record.jsonl") const {
        return LinesAreValid("record.schema.json", File(name));
    }
    // Every line of file against the schema of docs/, by an independent validator.
    static bool LinesAreValid(const std::string& schema, const std::filesystem::path& file) {
        const std::string command = "python3 " OSKAREN_SOURCE_DIR
                                    "/tests/tools/oskarenctl/validate_record.py " OSKAREN_SOURCE_DIR
                                    "/docs/" +
                                    schema + " " + file.string();
        return std::system(command.c_str()) == 0;
    }

    // Keyed by COM number. The pointers keep each process at a fixed address, so a reference from
    // StartFixture survives later insertions. As a member of the derived class, the map is
    // destroyed before the base class's members.
    std::map<int, std::unique_ptr<test::PipedProcess>> m_fixtures;
};

TEST_F(StationTest, TwentyUnitsWithTwoFaultyGiveTwentyLinesAndRecords) {
    StartFixture(21, {"--units", "20", "--absent", MIN_ABSENCE, "--store-altered", "--faulty-units",
                      "4,11"});
    auto station = StartStation({"--tag", "operator=anna", "--tag", "order=4711", "station", "-i",
                                 File("plant.json").string(), "COM21", "--count", "20"});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    // Two failed units are enough to decide the exit code, although the other 18 passed and the
    // run reached its count.
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);

    // Twenty unit lines and one summary. The check is fatal because the loop below indexes up to
    // lines[19].
    ASSERT_EQ(lines.size(), 21u) << test::ReadFile(File("station.stderr"));
    for (int unit = 1; unit <= 20; ++unit) {
        SCOPED_TRACE(unit);
        const std::string& line = lines[static_cast<std::size_t>(unit - 1)];
        // The fixture's units carry their own number as firmware version, shown as four hex
        // digits: unit 11 is 000B and unit 20 is 0014.
        char firmware[8];
        std::snprintf(firmware, sizeof firmware, "%04X", unit);
        const bool faulty = unit == 4 || unit == 11;
        // Unit 1 must match "#1 COM21 PASS", a time with two decimals and "s fw 0001", with
        // nothing after it. Unit 4 must read "FAIL verify-mismatch" and go on after 0004 with a
        // colon and text ending in the name of the differing field.
        const std::string expected =
            "#" + std::to_string(unit) + " COM21 " + (faulty ? "FAIL verify-mismatch " : "PASS ") +
            "[0-9]+\\.[0-9]{2} s fw " + firmware + (faulty ? ": .*portA.btr0$" : "$");
        EXPECT_TRUE(std::regex_match(line, std::regex(expected))) << line;
    }
    EXPECT_EQ(lines.back(), "20 units: 18 passed, 2 failed");

    // Each sound unit's stored block, as its verifying read showed it, is the file's.
    const std::string log = FixtureLog(21);
    ParamBlock stored = PackParamBlock(test::EditedSettings());
    for (int unit = 1; unit <= 20; ++unit) {
        if (unit == 4 || unit == 11) {
            continue;
        }
        // The versions belong to the unit, not to the settings file, so they are patched into the
        // expected block, high byte first: unit 20 has firmware bytes 00 14. Hardware version 0A
        // 0B is the same for all units.
        stored[FW_VERSION_OFFSET] = 0;
        stored[FW_VERSION_OFFSET + 1] = static_cast<std::uint8_t>(unit);
        stored[HW_VERSION_OFFSET] = 0x0A;
        stored[HW_VERSION_OFFSET + 1] = 0x0B;
        // The two spaces after the number matter: they keep the search for unit 1 from matching a
        // line of unit 10 or 12.
        EXPECT_NE(
            log.find("unit " + std::to_string(unit) + "  read      A1 00 00 -> " + Hex(stored)),
            std::string::npos)
            << unit;
    }

    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 20u);
    std::set<std::string> runIds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const json& record = records[i];
        // Records count from 0 and units from 1, so units 4 and 11 are records 3 and 10.
        const bool faulty = i == 3 || i == 10;
        EXPECT_EQ(record["command"], "station");
        EXPECT_EQ(record["unitNumber"], i + 1);
        EXPECT_EQ(record["result"], faulty ? "gateway-failed" : "ok");
        EXPECT_EQ(record["verified"], !faulty);
        // True for the faulty units as well: their write went through and only the verifying read
        // showed the difference. The block's hash is also equal in all the records, although the
        // units' version bytes differ.
        EXPECT_EQ(record["written"], true);
        EXPECT_EQ(record["tags"], json({{"operator", "anna"}, {"order", "4711"}}));
        EXPECT_EQ(record["blockSha256"], records[0]["blockSha256"]);
        runIds.insert(record["runId"].get<std::string>());
    }
    // One process run shares one id across its records.
    EXPECT_EQ(runIds.size(), 1u);
    EXPECT_TRUE(RecordIsValid());
}

TEST_F(StationTest, TwoFixturesSideBySideEachCountTheirOwnUnits) {
    StartFixture(22, {"--units", "3", "--absent", MIN_ABSENCE});
    StartFixture(23, {"--units", "3", "--absent", MIN_ABSENCE});
    auto station = StartStation(
        {"station", "-i", File("plant.json").string(), "COM22", "COM23", "--count", "6"});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    ASSERT_EQ(lines.size(), 7u);
    // The two ports may report in any order, so the unit numbers go into a set: six lines giving
    // six different numbers means none was used twice.
    std::set<int> numbers;
    std::map<std::string, std::vector<std::string>> firmwareOf;
    for (std::size_t i = 0; i < 6; ++i) {
        std::smatch unit;
        ASSERT_TRUE(std::regex_match(lines[i], unit,
                                     std::regex("^#([0-9]+) (COM2[23]) PASS .* fw ([0-9A-F]{4})$")))
            << lines[i];
        numbers.insert(std::stoi(unit[1]));
        firmwareOf[unit[2]].push_back(unit[3]);
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6}));
    for (const char* port : {"COM22", "COM23"}) {
        // The station numbers units across both ports, while each fixture counts its own firmware
        // from 1. A line such as "#4 COM23 PASS ... fw 0002" is therefore right.
        EXPECT_EQ(firmwareOf[port], (std::vector<std::string>{"0001", "0002", "0003"})) << port;
    }
    EXPECT_EQ(lines.back(), "6 units: 6 passed, 0 failed");
}

TEST_F(StationTest, ScanTakesEachUnitsIdFromThePipeAndAsksAgainOnAnEmptyLine) {
    StartFixture(24, {"--units", "2", "--absent", MIN_ABSENCE});
    auto station = StartStation({"--json", "station", "--scan", "-i", File("plant.json").string(),
                                 "COM24", "--count", "2"});
    ASSERT_TRUE(station->WriteLine(""));
    ASSERT_TRUE(station->WriteLine("SN-0001"));
    ASSERT_TRUE(station->WriteLine("SN-0002\r"));
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    const json document = DocumentOf(lines);
    ASSERT_TRUE(document.is_object()) << test::ReadFile(File("station.stderr"));
    ASSERT_EQ(document["ports"].size(), 2u);
    for (int i : {0, 1}) {
        const json& unit = document["ports"][static_cast<std::size_t>(i)];
        EXPECT_EQ(unit["unit"], i + 1);
        EXPECT_EQ(unit["unitId"], "SN-000" + std::to_string(i + 1));
        EXPECT_EQ(unit["pass"], true);
        EXPECT_EQ(RecordLines(
                      test::ReadFile(File("record.jsonl")))[static_cast<std::size_t>(i)]["unitId"],
                  unit["unitId"]);
    }
    EXPECT_EQ(document["summary"]["passed"], 2);
    const std::string prompts = test::ReadFile(File("station.stderr"));
    EXPECT_EQ(Count(prompts, "COM24: scan the unit's id: "), 3u) << prompts;
    EXPECT_TRUE(RecordIsValid());
}

// The scanned id is the unit's identity. Blanks around it are trimmed, and a line of blanks is
// asked again. An id whose unit failed is its retest; one whose unit passed is refused, and
// scanned again at once it configures the unit again. With --json-lines a script hears each
// step, and the record tells the repeats.
TEST_F(StationTest, ScannedIdsAreTrimmedAndARepeatIsARetestOrConfirmed) {
    StartFixture(
        36, {"--units", "3", "--absent", MIN_ABSENCE, "--store-altered", "--faulty-units", "1"});
    auto station = StartStation({"station", "--json-lines", "--scan", "-i",
                                 File("plant.json").string(), "COM36", "--count", "3"});
    for (const char* scanned : {" \t ", " \tSN-1  ", "SN-1", "SN-1\t", "SN-1"}) {
        ASSERT_TRUE(station->WriteLine(scanned));
    }
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);

    std::vector<std::string> events;
    std::vector<json> units;
    for (const std::string& line : lines) {
        const json event = json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object()) << line;
        events.push_back(event["event"]);
        units.insert(units.end(), event["event"] == "unit" ? 1 : 0, event);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"waiting", "scan", "scan", "unit", "waiting",
                                                "scan", "unit", "waiting", "scan", "id-refused",
                                                "scan", "unit", "end"}));
    const json refused = json::parse(lines[9]);
    EXPECT_EQ(refused, json({{"event", "id-refused"},
                             {"port", "COM36"},
                             {"unitId", "SN-1"},
                             {"unit", 2},
                             {"configuringOn", nullptr}}));
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(units.size(), 3u);
    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::tuple<bool, json, json>> expected{
        {false, nullptr, nullptr}, {true, "retest", 1}, {true, "confirmed", 2}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [pass, repeat, repeatOf] = expected[i];
        EXPECT_EQ(units[i]["unit"], i + 1);
        EXPECT_EQ(units[i]["unitId"], "SN-1");
        EXPECT_EQ(units[i]["pass"], pass);
        EXPECT_EQ(units[i]["repeat"], repeat);
        EXPECT_EQ(units[i]["repeatOf"], repeatOf);
        EXPECT_EQ(records[i]["unitId"], "SN-1");
        // Left out for an id new to the run.
        EXPECT_EQ(records[i].value("repeat", json()), repeat);
        EXPECT_EQ(records[i].value("repeatOf", json()), repeatOf);
    }
    EXPECT_EQ(json::parse(lines.back()), json({{"event", "end"},
                                               {"command", "station"},
                                               {"exitCode", EXIT_GATEWAY_FAILED},
                                               {"units", 3},
                                               {"passed", 2},
                                               {"failed", 1},
                                               {"ended", "count-reached"}}));
    const std::string said = test::ReadFile(File("station.stderr"));
    EXPECT_EQ(Count(said, "COM36: scan the unit's id: "), 5u) << said;
    EXPECT_NE(said.find("COM36: unit id SN-1 was configured as unit #2 in this run; scan it again "
                        "to configure it again, or scan another\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(RecordIsValid());
    std::string stream;
    for (const std::string& line : lines) {
        stream += line + "\n";
    }
    test::WriteFile(File("events.jsonl"), stream);
    EXPECT_TRUE(LinesAreValid("station-events.schema.json", File("events.jsonl")));
}

// Two fixtures share the one scanner: one asks at a time, and each id goes to one unit.
TEST_F(StationTest, TwoFixturesShareTheScannerAndEachIdGoesToOneUnit) {
    StartFixture(37, {"--units", "2", "--absent", MIN_ABSENCE});
    StartFixture(38, {"--units", "2", "--absent", MIN_ABSENCE});
    auto station = StartStation({"--json", "station", "--scan", "-i", File("plant.json").string(),
                                 "COM37", "COM38", "--count", "4"});
    for (const char* scanned : {"A", "B", "C", "D"}) {
        ASSERT_TRUE(station->WriteLine(scanned));
    }
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    const json document = DocumentOf(lines);
    ASSERT_TRUE(document.is_object()) << test::ReadFile(File("station.stderr"));
    std::map<int, std::string> idOf;
    for (const json& unit : document["ports"]) {
        EXPECT_EQ(unit["pass"], true);
        EXPECT_EQ(unit["repeat"], nullptr);
        idOf[unit["unit"].get<int>()] = unit["unitId"];
    }
    std::set<std::string> ids;
    for (const auto& [number, id] : idOf) {
        ids.insert(id);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(idOf.size(), 4u);
    for (const json& record : RecordLines(test::ReadFile(File("record.jsonl")))) {
        EXPECT_EQ(record["unitId"], idOf.at(record["unitNumber"].get<int>()));
    }
    const std::string prompts = test::ReadFile(File("station.stderr"));
    EXPECT_EQ(Count(prompts, ": scan the unit's id: "), 4u) << prompts;
}

// --json gives the tool's one document whatever ends the station: its units as they came, in
// "ports", and its totals where the summary goes.
struct DocumentEnd {
    const char* name;
    std::vector<std::string> fixture;  // besides --absent
    std::vector<std::string> options;  // the station's, besides -i and the port
    std::vector<std::string> scanned;  // the ids on standard input, which then ends
    bool interrupt;                    // Ctrl+C once the first unit is shown, the unit left in
    std::size_t fileSizeLimit;
    int exitCode;
    const char* ended;
};

void PrintTo(const DocumentEnd& row, std::ostream* os) {
    *os << row.name;
}

class StationDocumentTest : public StationTest,
                            public ::testing::WithParamInterface<DocumentEnd> {};

TEST_P(StationDocumentTest, IsOneDocument) {
    const DocumentEnd& row = GetParam();
    constexpr int PORT = 39;
    std::vector<std::string> fixture{"--absent", MIN_ABSENCE};
    fixture.insert(fixture.end(), row.fixture.begin(), row.fixture.end());
    StartFixture(PORT, fixture);
    std::vector<std::string> args{"--json", "station", "-i", File("plant.json").string(),
                                  Com(PORT)};
    args.insert(args.end(), row.options.begin(), row.options.end());
    auto station = StartStation(args, row.fileSizeLimit);
    for (const std::string& scanned : row.scanned) {
        ASSERT_TRUE(station->WriteLine(scanned));
    }
    if (!row.scanned.empty()) {
        station->CloseInput();
    }
    std::vector<std::string> lines;
    while (std::optional<std::string> line = station->ReadLine()) {
        lines.push_back(*line);
        if (UnitPortOf(*line).empty()) {
            continue;
        }
        if (row.interrupt) {
            ASSERT_TRUE(station->Signal(SIGINT));
        } else {
            m_fixtures.at(PORT)->WriteLine("next");
        }
    }
    EXPECT_EQ(station->WaitForExit(), row.exitCode);

    const json document = DocumentOf(lines);
    ASSERT_TRUE(document.is_object()) << test::ReadFile(File("station.stderr"));
    EXPECT_EQ(document["formatVersion"], 1);
    EXPECT_EQ(document["tool"], "oskarenctl");
    EXPECT_EQ(document["command"], "station");
    EXPECT_EQ(document["exitCode"], row.exitCode);
    const json& summary = document["summary"];
    EXPECT_EQ(summary["ended"], row.ended);
    ASSERT_GE(document["ports"].size(), 1u);
    EXPECT_EQ(summary["units"], document["ports"].size());
    int passed = 0;
    for (std::size_t i = 0; i < document["ports"].size(); ++i) {
        const json& unit = document["ports"][i];
        EXPECT_EQ(unit["unit"], i + 1);
        EXPECT_EQ(unit["port"], Com(PORT));
        EXPECT_TRUE(unit.contains("unitId") && unit.contains("recorded")) << unit;
        passed += unit["pass"].get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(summary["passed"], passed);
    EXPECT_EQ(summary["failed"], summary["units"].get<int>() - passed);
    EXPECT_EQ(
        RecordLines(test::ReadFile(File("record.jsonl"))).size() + (row.fileSizeLimit != 0 ? 1 : 0),
        document["ports"].size());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StationDocumentTest,
    ::testing::Values(DocumentEnd{"CountReached",
                                  {"--units", "2"},
                                  {"--count", "2"},
                                  {},
                                  false,
                                  0,
                                  EXIT_ALL_OK,
                                  "count-reached"},
                      DocumentEnd{
                          "CtrlC", {"--units", "2"}, {}, {}, true, 0, EXIT_ALL_OK, "signal"},
                      DocumentEnd{"InputEnded",
                                  {"--units", "2"},
                                  {"--scan"},
                                  {"SN-1"},
                                  false,
                                  0,
                                  EXIT_ALL_OK,
                                  "input-ended"},
                      // Room for the run's first line and about two units' lines.
                      DocumentEnd{"RecordFailed",
                                  {"--units", "8"},
                                  {},
                                  {},
                                  false,
                                  2500,
                                  EXIT_OUTPUT_FAILED,
                                  "record-failed"}),
    [](const ::testing::TestParamInfo<DocumentEnd>& info) { return std::string(info.param.name); });

TEST_F(StationTest, CtrlCInAUnitFinishesItFirst) {
    StartFixture(25, {"--units", "2", "--absent", MIN_ABSENCE});
    // Without --count the station has no end of its own, so the signal is what finishes this run.
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM25"});
    // Once the write has been answered, the verifying read is still to come.
    const auto deadline = std::chrono::steady_clock::now() + test::LINE_LIMIT;
    // Polls the fixture's log, since the station prints nothing about a unit until it is done. The
    // deadline only ends the loop; the checks below decide the result.
    while (FixtureLog(25).find("unit 1  write") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(station->Signal(SIGINT));
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("#1 COM25 PASS ")) << lines[0];
    EXPECT_EQ(lines[1], "1 unit: 1 passed, 0 failed");
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 1u);
    // Shows that the verifying read still took place after the interrupted write step, and was
    // recorded.
    EXPECT_EQ(records[0]["verified"], true);
}

TEST_F(StationTest, CtrlCInAWaitAbandonsItAndReportsTheFailures) {
    StartFixture(26,
                 {"--units", "2", "--absent", MIN_ABSENCE, "--wrong-ack", "--faults-on", "write"});
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM26"});
    // Read directly and not through OperateUntilDone, which would answer with "next" and so end
    // the very wait this test interrupts.
    const std::optional<std::string> unit = station->ReadLine();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->starts_with("#1 COM26 FAIL write-refused ")) << *unit;
    // The unit stays: the station waits for it to go.
    ASSERT_TRUE(station->Signal(SIGINT));
    EXPECT_EQ(station->ReadLine(), "1 unit: 0 passed, 1 failed");
    // An interrupt does not hide the earlier failure: the summary is still printed and the exit
    // code still reports it.
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);
}

TEST_F(StationTest, APortThatAppearsLaterIsWaitedForAndCountStops) {
    // A folder that exists can be watched: the publication itself wakes the station.
    m_dir.MakeDir("run", 0700);
    auto station =
        StartStation({"station", "-i", File("plant.json").string(), "COM27", "--count", "1"});
    // The station is looking at an empty runtime folder before the fixture publishes its port.
    std::this_thread::sleep_for(std::chrono::milliseconds(STATION_POLL_MS * 3));
    StartFixture(27, {"--units", "3", "--absent", MIN_ABSENCE});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);
    // The fixture has three units, but --count 1 ends the run after the first, leaving one unit
    // line and the summary.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("#1 COM27 PASS ")) << lines[0];
    EXPECT_EQ(lines[1], "1 unit: 1 passed, 0 failed");
}

// With --read-before, a unit's record proves what it held before the write and what it gave
// back to verify it, by the fixture's own account of its blocks.
TEST_F(StationTest, ReadBeforeHashesWhatTheUnitHeldAndWhatItGaveBack) {
    StartFixture(35, {"--units", "2", "--absent", MIN_ABSENCE});
    auto station = StartStation(
        {"station", "-i", File("plant.json").string(), "COM35", "--count", "2", "--read-before"});
    OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);
    std::map<int, std::string> heldBy;
    for (const json& event : test::JsonLinesOf(test::ReadFile(EventsPath(35)))) {
        if (event.value("event", "") == "arrives") {
            heldBy[event["unit"].get<int>()] = event["block"].get<std::string>();
        }
    }
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 2u);
    for (int unit : {1, 2}) {
        SCOPED_TRACE(unit);
        const json& record = records[static_cast<std::size_t>(unit - 1)];
        ParamBlock held{};
        std::istringstream hex(heldBy.at(unit));
        for (std::uint8_t& byte : held) {
            unsigned value = 0;
            hex >> std::hex >> value;
            byte = static_cast<std::uint8_t>(value);
        }
        EXPECT_EQ(record["foundSha256"], Sha256Hex(held));
        ParamBlock stored = PackParamBlock(test::EditedSettings());
        stored[FW_VERSION_OFFSET + 1] = static_cast<std::uint8_t>(unit);
        stored[HW_VERSION_OFFSET] = 0x0A;
        stored[HW_VERSION_OFFSET + 1] = 0x0B;
        EXPECT_EQ(record["readBackSha256"], Sha256Hex(stored));
    }
    EXPECT_TRUE(RecordIsValid());
}

// A port that names no device is waited for, and the station says so rather than sit silent.
TEST_F(StationTest, AMissingPortIsSaidToBeWaitedFor) {
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM33"});
    const std::string said =
        "oskarenctl: COM33 names no serial device now; waiting for it to appear";
    const auto deadline = std::chrono::steady_clock::now() + test::LINE_LIMIT;
    while (test::ReadFile(File("station.stderr")).find(said) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(test::ReadFile(File("station.stderr")).find(said), std::string::npos);
    ASSERT_TRUE(station->Signal(SIGINT));
    EXPECT_EQ(station->ReadLine(), "0 units: 0 passed, 0 failed");
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);
    const std::vector<json> all = test::JsonLinesOf(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["reason"], "signal");
}

// -q leaves out the units that passed: the failures and the totals remain.
TEST_F(StationTest, QuietShowsOnlyTheFailedUnits) {
    StartFixture(
        34, {"--units", "3", "--absent", MIN_ABSENCE, "--store-altered", "--faulty-units", "2"});
    auto station =
        StartStation({"-q", "station", "-i", File("plant.json").string(), "COM34", "--count", "3"});
    // The operator takes each unit out once it is recorded, whether it is shown or not.
    std::vector<std::string> lines;
    for (std::size_t unit = 1; unit <= 3; ++unit) {
        const auto deadline = std::chrono::steady_clock::now() + test::LINE_LIMIT;
        while (RecordLines(test::ReadFile(File("record.jsonl"))).size() < unit &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_fixtures.at(34)->WriteLine("next");
    }
    while (std::optional<std::string> line = station->ReadLine()) {
        lines.push_back(*line);
    }
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("#2 COM34 FAIL verify-mismatch ")) << lines[0];
    EXPECT_EQ(lines[1], "3 units: 2 passed, 1 failed");
    EXPECT_EQ(RecordLines(test::ReadFile(File("record.jsonl"))).size(), 3u);
}

TEST_F(StationTest, ARefusedSettingsFileStopsItBeforeAnyUnitAndIsRecorded) {
    StartFixture(28, {"--units", "1"});
    // The closing brace is left out, so the file cannot be parsed.
    test::WriteFile(File("bad.json"), "{\"format\": \"oskaren-settings\"");
    auto station = StartStation({"station", "-i", File("bad.json").string(), "COM28"});
    // No line at all, not even a summary, because the file is refused before the station begins
    // its work. The record still gets one entry, with the path as given on the command line.
    EXPECT_EQ(station->ReadLine(), std::nullopt);
    EXPECT_EQ(station->WaitForExit(), EXIT_BAD_FILE);
    EXPECT_EQ(FixtureLog(28).find("write"), std::string::npos);
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"], "file-refused");
    EXPECT_EQ(records[0]["settingsFile"], File("bad.json").string());
    EXPECT_TRUE(RecordIsValid());
}

// A record that takes no more lines (a full disk, here a file size limit) stops the station
// before the next unit: the unit whose line failed is shown as not recorded, the torn line is cut
// off so the record stays whole lines, and no further unit is configured.
TEST_F(StationTest, ARecordThatTakesNoMoreStopsTheStationBeforeTheNextUnit) {
    StartFixture(29, {"--units", "8", "--absent", MIN_ABSENCE});
    // Room for the run's first line and about two units' lines.
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM29"}, 2500);
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_OUTPUT_FAILED);

    ASSERT_GE(lines.size(), 2u) << test::ReadFile(File("station.stderr"));
    EXPECT_EQ(lines.back().substr(lines.back().find(';')),
              "; stopped: the record could not be written")
        << lines.back();
    const std::string& unrecorded = lines[lines.size() - 2];
    EXPECT_TRUE(
        std::regex_search(unrecorded, std::regex("^#[0-9]+ COM29 FAIL not-recorded .*: written and "
                                                 "verified; its record could not be written$")))
        << unrecorded;
    const std::size_t units = lines.size() - 1;
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    EXPECT_EQ(records.size(), units - 1);
    for (const json& record : records) {
        EXPECT_FALSE(record.is_discarded());
    }
    EXPECT_TRUE(test::ReadFile(File("record.jsonl")).ends_with("}\n"));
    EXPECT_TRUE(RecordIsValid());
    // Every unit shown was written once; none after the one that could not be recorded.
    const std::map<int, int> writes = WritesPerUnit(29);
    EXPECT_EQ(writes.size(), units);
    for (const auto& [unit, count] : writes) {
        EXPECT_EQ(count, 1) << "unit " << unit;
    }
    EXPECT_NE(test::ReadFile(File("station.stderr")).find("cannot write the log"),
              std::string::npos);
}

// Standard output closed by its reader (`station | head -1`): the unit in progress is recorded
// before its line is tried, and the station stops there instead of configuring units nobody
// sees.
TEST_F(StationTest, AClosedOutputStopsTheStationWithEveryConfiguredUnitRecorded) {
    StartFixture(30, {"--units", "4", "--absent", MIN_ABSENCE});
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM30"});
    const std::optional<std::string> first = station->ReadLine();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("#1 COM30 PASS ")) << *first;
    station->CloseOutput();
    m_fixtures.at(30)->WriteLine("next");
    EXPECT_EQ(station->WaitForExit(), EXIT_OUTPUT_FAILED);

    const std::map<int, int> writes = WritesPerUnit(30);
    EXPECT_EQ(writes, (std::map<int, int>{{1, 1}, {2, 1}}));
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["unitNumber"], 2);
    EXPECT_EQ(records[1]["verified"], true);
    const std::vector<json> all = test::JsonLinesOf(test::ReadFile(File("record.jsonl")));
    EXPECT_EQ(all.back()["kind"], "run-end");
    EXPECT_EQ(all.back()["reason"], "output-failed");
    EXPECT_NE(test::ReadFile(File("station.stderr")).find("cannot write standard output"),
              std::string::npos);
    EXPECT_TRUE(RecordIsValid());
}

// Misbehaving units, as a production line shows them, each through the real station and the
// real fixture: one line and one record per physical unit that answers, a line for one that
// does not, and no unit written twice, counted by the fixture's own event log.
struct Scenario {
    const char* name;
    std::vector<std::string> fixture;  // besides --units
    int units;                         // played by the fixture
    std::set<int> answering;           // of those, the ones the station can configure
    bool operated;                     // the operator takes each unit out once it is reported
    int silentLines;                   // "COMn: a unit does not answer"
};

void PrintTo(const Scenario& row, std::ostream* os) {
    *os << row.name;
}

class StationScenarioTest : public StationTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(StationScenarioTest, OneLineAndOneRecordPerUnitAndNoUnitWrittenTwice) {
    const Scenario& row = GetParam();
    constexpr int PORT = 40;
    std::vector<std::string> options{"--units", std::to_string(row.units)};
    options.insert(options.end(), row.fixture.begin(), row.fixture.end());
    StartFixture(PORT, options);
    const int count = static_cast<int>(row.answering.size());
    auto station = StartStation({"station", "-i", File("plant.json").string(), Com(PORT), "--count",
                                 std::to_string(count)});
    std::vector<std::string> unitLines;
    int silentLines = 0;
    while (std::optional<std::string> line = station->ReadLine()) {
        const bool unit = line->starts_with("#");
        const bool silent = *line == Com(PORT) + ": a unit does not answer";
        unitLines.insert(unitLines.end(), unit ? 1 : 0, *line);
        silentLines += silent ? 1 : 0;
        if ((unit && row.operated) || silent) {
            m_fixtures.at(PORT)->WriteLine("next");
        }
    }
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK) << test::ReadFile(File("station.stderr"));

    ASSERT_EQ(unitLines.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(unitLines[static_cast<std::size_t>(i)].starts_with("#" + std::to_string(i + 1) +
                                                                       " " + Com(PORT) + " PASS "))
            << unitLines[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(silentLines, row.silentLines);
    std::map<int, int> expected;
    for (int unit : row.answering) {
        expected[unit] = 1;
    }
    EXPECT_EQ(WritesPerUnit(PORT), expected);

    const std::vector<json> all = test::JsonLinesOf(test::ReadFile(File("record.jsonl")));
    std::vector<json> units;
    int silentRecords = 0;
    for (const json& line : all) {
        units.insert(units.end(), test::IsRunLine(line) ? 0 : 1, line);
        silentRecords += line.value("kind", "") == "unit-silent" ? 1 : 0;
    }
    ASSERT_EQ(units.size(), static_cast<std::size_t>(count));
    std::set<std::string> firmware;
    for (const json& unit : units) {
        EXPECT_EQ(unit["verified"], true);
        firmware.insert(unit["firmwareVersion"].get<std::string>());
    }
    EXPECT_EQ(firmware.size(), units.size()) << "each record is another unit";
    EXPECT_EQ(silentRecords, row.silentLines);
    EXPECT_EQ(all.front()["kind"], "run-start");
    EXPECT_EQ(all.back()["kind"], "run-end");
    EXPECT_EQ(all.back()["reason"], "count-reached");
    EXPECT_TRUE(RecordIsValid());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StationScenarioTest,
    ::testing::Values(
        Scenario{"Normal", {"--absent", MIN_ABSENCE}, 4, {1, 2, 3, 4}, true, 0},
        // A lost probe reply or two while a unit sits on the fixture is no absence.
        Scenario{"DroppedProbes",
                 {"--absent", MIN_ABSENCE, "--drop-probes", "10", "--faults-on", "probe", "--seed",
                  "7", "--present", "1500"},
                 4,
                 {1, 2, 3, 4},
                 false,
                 0},
        // Silent while it restarts after its write: not gone, and its read-back waits for it.
        Scenario{"RestartAfterWrite",
                 {"--absent", MIN_ABSENCE, "--restart-after-write", "800"},
                 3,
                 {1, 2, 3},
                 true,
                 0},
        // The next unit is in while the last wait of the read-back still runs.
        Scenario{"FastSwap", {"--swap-within", "100"}, 4, {1, 2, 3, 4}, false, 0},
        // Away for less than the minimum: read before it is taken for a new unit.
        Scenario{"ShortAbsence", {"--absent", "120"}, 3, {1, 2, 3}, true, 0},
        // Each unit on a device node of its own: the node's change is a new unit at once.
        Scenario{
            "NewNodePerUnit", {"--new-node-per-unit", "--absent", "50"}, 3, {1, 2, 3}, true, 0},
        // A unit on its own node that never answers is told, and taken out by the operator.
        Scenario{"DeadUnit",
                 {"--new-node-per-unit", "--absent", MIN_ABSENCE, "--dead-units", "2"},
                 4,
                 {1, 3, 4},
                 true,
                 1}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Lines of two processes that append to one record at once stay whole and apart.
TEST_F(StationTest, TwoProcessesLoggingToOneFileNeverTearLines) {
    // Each missing port yields one record, and the padding tag adds 100 characters to it, so one
    // process appends more than 6000 bytes. That gives the two writers plenty of chances to
    // collide.
    constexpr int PORTS = 60;
    std::vector<std::string> args{OSKARENCTL_PATH,
                                  "--runtime-dir",
                                  m_roots.runtime.string(),
                                  "--log",
                                  File("record.jsonl").string(),
                                  "--tag",
                                  "padding=" + std::string(100, 'x'),
                                  "probe"};
    for (int i = 0; i < PORTS; ++i) {
        args.push_back("/nonexistent/tty" + std::to_string(i));
    }
    constexpr int ROUNDS = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        // Both are started before either is waited for, so that their writes overlap. No port can
        // be opened, hence the exit code.
        test::PipedProcess first(args, File("first.stderr"), File("first.stdout"));
        test::PipedProcess second(args, File("second.stderr"), File("second.stdout"));
        EXPECT_EQ(first.WaitForExit(), EXIT_NOT_OPENED);
        EXPECT_EQ(second.WaitForExit(), EXIT_NOT_OPENED);
    }
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    // The file grows over the rounds and is read once at the end: 2 processes x 5 rounds x 60
    // ports make 600 lines.
    EXPECT_EQ(records.size(), static_cast<std::size_t>(2 * ROUNDS * PORTS));
    std::map<std::string, int> linesPerRun;
    for (const json& record : records) {
        // A torn or merged line would have been parsed to a discarded value. The check must be
        // fatal, as looking up runId in such a value is not allowed.
        ASSERT_FALSE(record.is_discarded());
        ++linesPerRun[record["runId"].get<std::string>()];
    }
    EXPECT_EQ(linesPerRun.size(), static_cast<std::size_t>(2 * ROUNDS));
    EXPECT_TRUE(RecordIsValid());
}

// --self-test: the channel self-test after the verify, in the same open. A faulty channel fails
// the unit as channel-fault, no status as no-status; every unit's record carries both channels.
TEST_F(StationTest, SelfTestFailsAFaultyChannelOrNoStatusAndRecordsBothChannels) {
    StartFixture(44, {"--units", "3", "--absent", MIN_ABSENCE, "--self-test", "AA,00",
                      "--faults-on", "self-test", "--faulty-units", "2"});
    StartFixture(45, {"--units", "1", "--absent", MIN_ABSENCE, "--self-test", "AA", "--faults-on",
                      "self-test"});
    auto station = StartStation({"station", "--self-test", "-i", File("plant.json").string(),
                                 "COM44", "COM45", "--count", "4"});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);

    ASSERT_EQ(lines.size(), 5u) << test::ReadFile(File("station.stderr"));
    const std::map<std::string, std::string> expected{
        {"COM44 0001", "PASS [0-9.]+ s fw 0001 self-test normal"},
        {"COM44 0002",
         "FAIL channel-fault [0-9.]+ s fw 0002: written and verified; channel A "
         "normal, channel B faulty"},
        {"COM44 0003", "PASS [0-9.]+ s fw 0003 self-test normal"},
        {"COM45 0001",
         "FAIL no-status [0-9.]+ s fw 0001: written and verified; no self-test status came back"},
    };
    std::set<std::string> seen;
    for (std::size_t i = 0; i < 4; ++i) {
        std::smatch unit;
        ASSERT_TRUE(std::regex_search(lines[i], unit,
                                      std::regex("^#[0-9]+ (COM4[45]) .* fw ([0-9A-F]{4})")))
            << lines[i];
        const std::string key = unit[1].str() + " " + unit[2].str();
        ASSERT_TRUE(expected.contains(key)) << lines[i];
        EXPECT_TRUE(std::regex_match(
            lines[i], std::regex("^#[0-9]+ " + unit[1].str() + " " + expected.at(key) + "$")))
            << lines[i];
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(lines.back(), "4 units: 2 passed, 2 failed");

    const json normal{{"replied", true}, {"channelA", "normal"}, {"channelB", "normal"}};
    const std::map<std::string, json> selfTestOf{
        {"COM44 0001", normal},
        {"COM44 0002", {{"replied", true}, {"channelA", "normal"}, {"channelB", "faulty"}}},
        {"COM44 0003", normal},
        {"COM45 0001", {{"replied", false}}},
    };
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 4u);
    for (const json& record : records) {
        const std::string key =
            record["port"].get<std::string>() + " " + record["firmwareVersion"].get<std::string>();
        SCOPED_TRACE(key);
        EXPECT_EQ(record["selfTest"], selfTestOf.at(key));
        EXPECT_EQ(record["verified"], true);
        EXPECT_EQ(record["reason"], key == "COM44 0002"   ? json("channel-fault")
                                    : key == "COM45 0001" ? json("no-status")
                                                          : json(nullptr));
    }
    // Once per unit, after its verifying read.
    for (int port : {44, 45}) {
        const std::string log = FixtureLog(port);
        std::size_t selfTests = 0;
        for (std::size_t at = 0; (at = log.find("  self-test ", at)) != std::string::npos; ++at) {
            ++selfTests;
        }
        EXPECT_EQ(selfTests, port == 44 ? 3u : 1u) << log;
    }
    EXPECT_TRUE(RecordIsValid());
    // The lines of a record written before the field was, without it, are still valid.
    std::string older;
    for (json record : records) {
        record.erase("selfTest");
        older += record.dump() + "\n";
    }
    test::WriteFile(File("older.jsonl"), older);
    EXPECT_TRUE(RecordIsValid("older.jsonl"));
}

// The units' command (--on-unit), run by the real station against real fixtures.
class OnUnitTest : public StationTest {
protected:
    // An executable shell script in the test's folder; its path.
    std::string Script(const std::string& name, const std::string& body) const {
        const std::filesystem::path path = File(name);
        test::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::vector<json> NotesOfKind(const std::string& kind) const {
        std::vector<json> notes;
        for (const json& line : test::JsonLinesOf(test::ReadFile(File("record.jsonl")))) {
            if (line.value("kind", "") == kind) {
                notes.push_back(line);
            }
        }
        return notes;
    }
    // The unit lines of the record as written, each without its line break.
    std::vector<std::string> UnitLineTexts() const {
        std::vector<std::string> texts;
        std::istringstream in(test::ReadFile(File("record.jsonl")));
        for (std::string line; std::getline(in, line);) {
            if (!test::IsRunLine(json::parse(line))) {
                texts.push_back(line);
            }
        }
        return texts;
    }
};

// Milliseconds since the epoch of a record's UTC time, such as 2027-01-01T10:00:00.123Z.
std::int64_t UtcMs(const std::string& text) {
    std::tm parts{};
    std::istringstream in(text);
    in >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
    return static_cast<std::int64_t>(::timegm(&parts)) * 1000 + std::stoi(text.substr(20, 3));
}

// Each unit's record line on the command's standard input, its verdict in its environment, its
// words as given (no shell), and what it prints on the station's standard error, not its output.
TEST_F(OnUnitTest, EachUnitsRecordLineAndVerdictReachTheCommandWordForWord) {
    StartFixture(
        46, {"--units", "2", "--absent", MIN_ABSENCE, "--store-altered", "--faulty-units", "2"});
    const std::string out = File("command.out").string();
    const std::string command =
        Script("record.sh",
               "{ cat; printf '%s|' \"$@\"; echo \"$OSKAREN_PORT $OSKAREN_UNIT "
               "$OSKAREN_VERDICT\"; } >> " +
                   out + "\necho \"label for unit $OSKAREN_UNIT\"\n");
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM46", "--count",
                                 "2", "--on-unit", command + " $HOME  ;\t* `id` a|b"});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_GATEWAY_FAILED);

    ASSERT_EQ(lines.size(), 3u) << test::ReadFile(File("station.stderr"));
    EXPECT_TRUE(lines[0].starts_with("#1 COM46 PASS ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("#2 COM46 FAIL verify-mismatch ")) << lines[1];
    const std::vector<std::string> units = UnitLineTexts();
    ASSERT_EQ(units.size(), 2u);
    const std::string words = "$HOME|;|*|`id`|a|b|";
    EXPECT_EQ(test::ReadFile(out), units[0] + "\n" + words + "COM46 1 pass\n" + units[1] + "\n" +
                                       words + "COM46 2 fail\n");
    const std::string errors = test::ReadFile(File("station.stderr"));
    EXPECT_NE(errors.find("label for unit 1\nlabel for unit 2\n"), std::string::npos) << errors;
    EXPECT_TRUE(NotesOfKind("on-unit-failed").empty());
    EXPECT_TRUE(RecordIsValid());
}

// A station started without a standard error (2>&-): the record would take that number, and the
// command's output and the station's complaints with it. The record holds its own lines alone.
TEST_F(OnUnitTest, WithoutAStandardErrorTheRecordHoldsOnlyItsLines) {
    StartFixture(51, {"--units", "1", "--absent", MIN_ABSENCE});
    const std::string command =
        Script("noisy.sh", "cat >/dev/null\necho label\necho trouble >&2\nexit 3\n");
    test::PipedProcess station(
        {"/bin/sh", "-c", "exec \"$@\" 2>&-", "sh", OSKARENCTL_PATH, "--runtime-dir",
         m_roots.runtime.string(), "--log", File("record.jsonl").string(), "station", "-i",
         File("plant.json").string(), "COM51", "--count", "1", "--on-unit", command},
        File("station.stderr"));
    const std::vector<std::string> lines = OperateUntilDone(station);
    EXPECT_EQ(station.WaitForExit(), EXIT_ALL_OK);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("#1 COM51 PASS ")) << lines[0];
    const std::string record = test::ReadFile(File("record.jsonl"));
    std::istringstream in(record);
    std::string strays;
    for (std::string line; std::getline(in, line);) {
        strays += json::accept(line) ? "" : line + "\n";
    }
    ASSERT_EQ(strays, "");
    EXPECT_EQ(NotesOfKind("on-unit-failed").size(), 1u) << record;
    EXPECT_TRUE(RecordIsValid());
}

// A command that fails, however, is told and noted, and changes neither the unit's verdict nor
// the counts nor the exit status.
struct FailingCommand {
    const char* name;
    const char* body;  // of the script; none: a program that does not exist
    const char* told;
};

void PrintTo(const FailingCommand& row, std::ostream* os) {
    *os << row.name;
}

class OnUnitFailureTest : public OnUnitTest,
                          public ::testing::WithParamInterface<FailingCommand> {};

TEST_P(OnUnitFailureTest, IsNotedAndChangesNothingElse) {
    const FailingCommand& row = GetParam();
    StartFixture(47, {"--units", "1", "--absent", MIN_ABSENCE});
    const std::string command =
        row.body != nullptr ? Script("failing.sh", row.body) : File("no-such-command").string();
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM47", "--count",
                                 "1", "--on-unit", command});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("#1 COM47 PASS ")) << lines[0];
    EXPECT_EQ(lines[1], "1 unit: 1 passed, 0 failed");
    const std::string errors = test::ReadFile(File("station.stderr"));
    EXPECT_NE(
        errors.find(std::string("oskarenctl: COM47: --on-unit for unit #1 ") + row.told + "\n"),
        std::string::npos)
        << errors;
    const std::vector<json> notes = NotesOfKind("on-unit-failed");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["port"], "COM47");
    EXPECT_EQ(notes[0]["unitNumber"], 1);
    EXPECT_EQ(notes[0]["message"], std::string("the unit's command ") + row.told);
    const std::vector<json> records = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"], "ok");
    const std::vector<json> all = test::JsonLinesOf(test::ReadFile(File("record.jsonl")));
    EXPECT_EQ(all.back()["kind"], "run-end");
    EXPECT_EQ(all.back()["passed"], 1);
    EXPECT_EQ(all.back()["failed"], 0);
    EXPECT_TRUE(RecordIsValid());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OnUnitFailureTest,
    ::testing::Values(
        FailingCommand{"ExitStatus", "cat >/dev/null\nexit 2\n", "exited with status 2"},
        // It reads none of its input: SIGPIPE, if anyone's, is its own.
        FailingCommand{"KilledBySignal", "kill -9 $$\n", "was killed by signal 9 (SIGKILL)"},
        FailingCommand{"NotFound", nullptr, "could not be started: No such file or directory"}),
    [](const ::testing::TestParamInfo<FailingCommand>& info) {
        return std::string(info.param.name);
    });

// With --json-lines a script hears of a failed command as an event of its own.
TEST_F(OnUnitTest, AFailedCommandIsAnEventOfTheJsonLines) {
    StartFixture(47, {"--units", "1", "--absent", MIN_ABSENCE});
    auto station = StartStation({"station", "--json-lines", "-i", File("plant.json").string(),
                                 "COM47", "--count", "1", "--on-unit",
                                 Script("failing.sh", "cat >/dev/null\nexit 2\n")});
    const std::vector<std::string> lines = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    std::vector<json> failed;
    std::string text;
    for (const std::string& line : lines) {
        const json event = json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object()) << line;
        failed.insert(failed.end(), event["event"] == "on-unit-failed" ? 1 : 0, event);
        text += line + "\n";
    }
    EXPECT_EQ(failed, std::vector<json>{json({{"event", "on-unit-failed"},
                                              {"port", "COM47"},
                                              {"unit", 1},
                                              {"message", "exited with status 2"}})});
    EXPECT_EQ(json::parse(lines.back())["event"], "end");
    test::WriteFile(File("events.jsonl"), text);
    EXPECT_TRUE(LinesAreValid("station-events.schema.json", File("events.jsonl")));
}

// A command that outlives --on-unit-timeout is stopped with all it started: the station waits for
// it at least that long, reaps it, and leaves nothing running. It held only its three standard
// descriptors, its output on the station's standard error.
TEST_F(OnUnitTest, ACommandPastItsTimeoutIsStoppedWithWhatItStarted) {
    StartFixture(48, {"--units", "2", "--absent", MIN_ABSENCE});
    const std::string pids = File("pids").string();
    const std::string command =
        Script("sleeper.sh", "sleep 30 &\necho \"$$ $!\" > " + pids + ".new\nmv " + pids + ".new " +
                                 pids + "\nexec sleep 30\n");
    constexpr int TIMEOUT_MS = 400;
    auto station =
        StartStation({"station", "-i", File("plant.json").string(), "COM48", "--count", "2",
                      "--on-unit", command, "--on-unit-timeout", std::to_string(TIMEOUT_MS)});
    const std::optional<std::string> first = station->ReadLine();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("#1 COM48 PASS ")) << *first;

    // While it runs: the command, now sleep itself, holds 0, 1 and 2 alone.
    pid_t leader = 0;
    pid_t started = 0;
    const auto deadline = std::chrono::steady_clock::now() + test::LINE_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream(test::ReadFile(pids)) >> leader >> started;
        if (leader > 0 &&
            test::ReadFile("/proc/" + std::to_string(leader) + "/comm") == "sleep\n") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(leader, 0);
    const std::filesystem::path fds = "/proc/" + std::to_string(leader) + "/fd";
    std::set<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        held.insert(entry.path().filename().string());
    }
    EXPECT_EQ(held, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(std::filesystem::read_symlink(fds / "1"), File("station.stderr"));

    while (NotesOfKind("on-unit-failed").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<json> notes = NotesOfKind("on-unit-failed");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["message"], "the unit's command did not end within " +
                                       std::to_string(TIMEOUT_MS) + " ms and was stopped");
    const std::vector<json> units = RecordLines(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(units.size(), 1u);
    // Times to the millisecond, each cut down.
    EXPECT_GE(UtcMs(notes[0]["time"]) - UtcMs(units[0]["end"]), TIMEOUT_MS - 1);
    // Reaped before the note: no zombie of the station's. What it started was in its group.
    EXPECT_NE(::kill(leader, 0), 0);
    auto gone = [](pid_t pid) {
        const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    };
    while (!gone(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone(started));

    // The station kept its verdicts and watched on: the next unit is counted as usual.
    m_fixtures.at(48)->WriteLine("next");
    const std::vector<std::string> rest = OperateUntilDone(*station);
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_TRUE(rest[0].starts_with("#2 COM48 PASS ")) << rest[0];
    EXPECT_EQ(rest[1], "2 units: 2 passed, 0 failed");
    EXPECT_EQ(NotesOfKind("on-unit-failed").size(), 2u);
    EXPECT_TRUE(RecordIsValid());
}

// Ctrl+C stops the station, and a command still running gets its timeout: noted before the
// run's end, the verdict as it was.
TEST_F(OnUnitTest, CtrlCWaitsForARunningCommandUpToItsTimeout) {
    StartFixture(50, {"--units", "1", "--absent", MIN_ABSENCE});
    const std::string started = File("started").string();
    const std::string command = Script("sleeper.sh", "touch " + started + "\nexec sleep 30\n");
    constexpr int TIMEOUT_MS = 500;
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM50", "--on-unit",
                                 command, "--on-unit-timeout", std::to_string(TIMEOUT_MS)});
    const std::optional<std::string> first = station->ReadLine();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("#1 COM50 PASS ")) << *first;
    const auto deadline = std::chrono::steady_clock::now() + test::LINE_LIMIT;
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(station->Signal(SIGINT));
    EXPECT_EQ(station->ReadLine(), "1 unit: 1 passed, 0 failed");
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    const std::vector<json> all = test::JsonLinesOf(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2]["kind"], "on-unit-failed");
    EXPECT_GE(UtcMs(all[2]["time"]) - UtcMs(all[1]["end"]), TIMEOUT_MS - 1);
    EXPECT_EQ(all[3]["kind"], "run-end");
    EXPECT_EQ(all[3]["reason"], "signal");
    EXPECT_TRUE(RecordIsValid());
}

// A command slower than a unit swap: the fixture is watched while it runs, so the next unit is
// done before the command ends, every unit is counted once, and the next unit's command waits
// for the one before it.
TEST_F(OnUnitTest, ASlowCommandMissesNoUnitAndRunsOneAtATime) {
    StartFixture(49, {"--units", "3", "--absent", MIN_ABSENCE});
    const std::string out = File("command.out").string();
    const std::string command =
        Script("slow.sh", "cat >/dev/null\necho \"start $OSKAREN_UNIT\" >> " + out +
                              "\nsleep 2.5\necho \"end $OSKAREN_UNIT\" >> " + out + "\n");
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM49", "--count",
                                 "3", "--on-unit", command});
    std::vector<std::string> lines;
    std::string ranWhenTheSecondWasDone;
    while (std::optional<std::string> line = station->ReadLine()) {
        lines.push_back(*line);
        if (line->starts_with("#2 ")) {
            ranWhenTheSecondWasDone = test::ReadFile(out);
        }
        if (line->starts_with("#")) {
            m_fixtures.at(49)->WriteLine("next");
        }
    }
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    ASSERT_EQ(lines.size(), 4u) << test::ReadFile(File("station.stderr"));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].starts_with("#" + std::to_string(i + 1) + " COM49 PASS ")) << lines[i];
    }
    EXPECT_EQ(ranWhenTheSecondWasDone, "start 1\n");
    EXPECT_EQ(WritesPerUnit(49), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(test::ReadFile(out), "start 1\nend 1\nstart 2\nend 2\nstart 3\nend 3\n");
    EXPECT_TRUE(NotesOfKind("on-unit-failed").empty());
    EXPECT_TRUE(RecordIsValid());
}

// Units done while a unit's command still runs: their commands wait their turn, and the fixture
// is watched meanwhile, so every unit is seen, written and counted while the first command is
// held.
TEST_F(OnUnitTest, UnitsDoneWhileACommandIsHeldWaitTheirTurnWithoutHoldingTheFixture) {
    StartFixture(53, {"--units", "3", "--absent", MIN_ABSENCE});
    const std::string out = File("command.out").string();
    const std::string release = File("release").string();
    const std::string command = Script(
        "held.sh", "cat >/dev/null\necho \"start $OSKAREN_UNIT\" >> " + out + "\nwhile [ ! -e " +
                       release + " ]; do sleep 0.02; done\necho \"end $OSKAREN_UNIT\" >> " + out +
                       "\n");
    auto station = StartStation({"station", "-i", File("plant.json").string(), "COM53", "--count",
                                 "3", "--on-unit", command, "--on-unit-timeout", "60000"});
    std::vector<std::string> lines;
    std::string ranWhenTheThirdWasDone;
    while (std::optional<std::string> line = station->ReadLine()) {
        lines.push_back(*line);
        if (line->starts_with("#3 ")) {
            ranWhenTheThirdWasDone = test::ReadFile(out);
            test::WriteFile(release, "");
        }
        if (line->starts_with("#")) {
            m_fixtures.at(53)->WriteLine("next");
        }
    }
    test::WriteFile(release, "");
    EXPECT_EQ(station->WaitForExit(), EXIT_ALL_OK);

    ASSERT_EQ(lines.size(), 4u) << test::ReadFile(File("station.stderr"));
    EXPECT_EQ(ranWhenTheThirdWasDone, "start 1\n");
    EXPECT_EQ(WritesPerUnit(53), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(test::ReadFile(out), "start 1\nend 1\nstart 2\nend 2\nstart 3\nend 3\n");
    EXPECT_TRUE(NotesOfKind("on-unit-failed").empty());
    EXPECT_TRUE(RecordIsValid());
}

}  // namespace
}  // namespace oskaren::ctl
