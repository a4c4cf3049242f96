// oskarenctl records and station --push, the real programs against a real PostgreSQL server that
// the test starts for itself, and stations on real virtual fixtures.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "line/record/sha256.h"
#include "line/settings/settings_file.h"
#include "line/station/station.h"
#include "tests/support/edited_settings.h"
#include "tests/support/postgres_server.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tests/tools/oskarenctl/piped_process.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using nlohmann::json;
using test::CtlRun;

// Hashes one record line without its newline, since LinesOf has already dropped it. The outage
// test compares these digests with the line_sha256 column, so a newline left on here would make
// the two sets differ. The span only views text's bytes, which is enough for the length of the
// call.
std::string Sha256Of(const std::string& text) {
    return line::Sha256Hex(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Splits at newlines and drops them. A closing newline adds no empty line at the end, so "a\nb\n"
// gives two lines, and empty text gives none; a last line without a newline would still be
// counted.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each test gets a fresh fixture object from GoogleTest and with it a server of its own, so row
// counts start from nothing and no test depends on what another has stored. The table does not
// exist until a test runs records init.
class RecordsTest : public test::CtlTest {
protected:
    // The base class is set up first, then the server. The password goes into this process's own
    // environment, from which PipedProcess hands it to the stations through environ; a test that
    // changes it must put it back before its next run against the database.
    void SetUp() override {
        CtlTest::SetUp();
        std::string why;
        // GTEST_SKIP returns from SetUp and GoogleTest then leaves the test body out, so a machine
        // without PostgreSQL reports the tests as skipped, not failed.
        if (!m_server.Start(&why)) {
            GTEST_SKIP() << "no PostgreSQL server can be started here: " << why;
        }
        ::setenv("PGPASSWORD", test::PostgresServer::PASSWORD, 1);
        // No ~/.pgpass of the machine's may answer for the test.
        ::setenv("PGPASSFILE", "/nonexistent", 1);
    }

    // The answer comes as the client prints it, with its newline, which is why callers compare
    // with "5\n" and not "5".
    std::string Stored() { return m_server.Sql("SELECT count(*) FROM oskaren_record_lines"); }

    // A station's record of units 1 to count, each line as the tool writes it.
    void WriteRecord(const std::string& name, int count, const std::string& tail = "") {
        // Opening the stream empties an existing file, so a second call under the same name
        // replaces the record. The torn-line test uses this to turn its four lines and a torn end
        // into five whole lines.
        std::ofstream file(File(name));
        // A line depends only on the unit and on the length of the file's name, which gives the
        // run id's last digit. "torn.jsonl" has 10 characters, so its run ends in 0 both times it
        // is written, and units 1 to 4 come out byte for byte the same. Names of equal length
        // share a run id, so two such files in one table would meet under the same keys.
        for (int unit = 1; unit <= count; ++unit) {
            file << R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":"1.0.0.1",)"
                 << R"("host":"h","runId":"aa00000000000000000000000000000)" << name.size() % 10
                 << R"(","command":"station","tags":{},"settingsFile":null,"operation":"write",)"
                 << R"("start":"2027-01-01T08:00:0)" << unit % 10
                 << R"(.000Z","end":"2027-01-01T08:00:01.000Z","durationMs":1000,"port":"COM3",)"
                 << R"("unitNumber":)" << unit << R"(,"unitId":null,"result":"ok","reason":null,)"
                 << R"("message":"written and verified"})"
                 << "\n";
        }
        // No newline is added after the tail, so a tail that has none is left as an unfinished
        // last line.
        file << tail;
    }

    // Started in SetUp, not on construction, so that a failed start can still be turned into a
    // skip with its reason.
    test::PostgresServer m_server;
};

// Runs one push before the table exists, then init, then a table of bad calls. None of them may
// store a row, though most name a good record file or the right database.
TEST_F(RecordsTest, BadInputIsRefusedClearlyWithItsStatusAndStoresNothing) {
    WriteRecord("good.jsonl", 3);
    test::WriteFile(File("settings.json"), line::FormatSettingsFile(test::EditedSettings(), false));
    const std::string url = m_server.Url();

    // Before init: no table.
    CtlRun run = Ctl({"records", "push", File("good.jsonl").string(), "--to", url});
    EXPECT_EQ(run.exitCode, EXIT_DATABASE_SCHEMA) << run.err;
    EXPECT_NE(run.err.find("no records table: run oskarenctl records init first"),
              std::string::npos)
        << run.err;
    // The table has to be there before the cases run: Stored() counts its rows, and a push that
    // gets as far as the database must fail for the reason its case names, not for a lack of the
    // table.
    run = Ctl({"records", "init", "--to", url});
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    EXPECT_EQ(run.out, "the records table is ready (schema version 1)\n");

    // One bad call and what it must give. The password stands apart from the arguments because it
    // reaches the program through PGPASSWORD; says is a piece of the message, not the whole of it.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* password;
        int code;
        const char* says;
    };
    const std::string good = File("good.jsonl").string();
    // Each case is meant to have one thing wrong. The wrong-password push, for instance, uses the
    // same file and URL that would work with the right password. In the case with two files the
    // good one comes first and must still not be stored, so a foreign file stops the push as a
    // whole, unlike a torn last line, which the next test covers.
    const Case cases[] = {
        {"no server in the folder",
         {"records", "push", good, "--to", "postgresql:///postgres?host=/nonexistent&user=oskaren"},
         test::PostgresServer::PASSWORD,
         EXIT_DATABASE_UNREACHABLE,
         "No such file or directory"},
        {"nothing on the port",
         {"records", "push", good, "--to", "postgresql://oskaren@127.0.0.1:1/postgres"},
         test::PostgresServer::PASSWORD,
         EXIT_DATABASE_UNREACHABLE,
         "127.0.0.1"},
        {"not a URI",
         {"records", "push", good, "--to", "host=/tmp"},
         test::PostgresServer::PASSWORD,
         EXIT_USAGE,
         "is not a PostgreSQL connection URI"},
        {"a password in the URI",
         {"records", "init", "--to",
          "postgresql://oskaren:secret@/postgres?host=" + m_server.Dir()},
         test::PostgresServer::PASSWORD,
         EXIT_USAGE,
         "put it in ~/.pgpass or PGPASSWORD instead"},
        {"a wrong password",
         {"records", "push", good, "--to", url},
         "wrong",
         EXIT_DATABASE_LOGIN,
         "password authentication failed"},
        {"a wrong password for the report",
         {"records", "report", "--from", url},
         "wrong",
         EXIT_DATABASE_LOGIN,
         "password authentication failed"},
        {"a foreign JSON file beside a good one",
         {"records", "push", good, File("settings.json").string(), "--to", url},
         test::PostgresServer::PASSWORD,
         EXIT_BAD_FILE,
         "settings.json: line 1: not a JSON object"},
        {"a foreign JSON file to report",
         {"records", "report", File("settings.json").string()},
         test::PostgresServer::PASSWORD,
         EXIT_BAD_FILE,
         "settings.json: line 1: not a JSON object"},
        {"files and a database",
         {"records", "report", good, "--from", url},
         test::PostgresServer::PASSWORD,
         EXIT_USAGE,
         "record files or --from URL, one of them"},
        {"an unknown grouping",
         {"records", "report", good, "--by", "week"},
         test::PostgresServer::PASSWORD,
         EXIT_USAGE,
         "--by week: expected day, station"},
        {"an unknown time",
         {"records", "report", good, "--since", "yesterday"},
         test::PostgresServer::PASSWORD,
         EXIT_USAGE,
         "--since yesterday: expected a UTC time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("PGPASSWORD", c.password, 1);
        run = Ctl(c.args);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Exactly one newline: the refusal is a single line, with no usage text or second message
        // after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(Stored(), "0\n");
    }
    ::setenv("PGPASSWORD", test::PostgresServer::PASSWORD, 1);

    // With --json the failure is the tool's one document, its kind the reason's word.
    ::setenv("PGPASSWORD", "wrong", 1);
    run = Ctl({"--json", "records", "push", good, "--to", url});
    ::setenv("PGPASSWORD", test::PostgresServer::PASSWORD, 1);
    EXPECT_EQ(run.Json()["exitCode"], EXIT_DATABASE_LOGIN);
    EXPECT_EQ(run.Json()["error"]["kind"], "authentication");
}

// Three pushes build on one another's rows: four are stored, then a fifth, and the last push adds
// none. Their order matters, since each expected count includes what the earlier pushes left
// behind.
TEST_F(RecordsTest, ATornLastLineIsPushedUpToTheLastWholeLineAndTheRestNamed) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    // The tail is 32 characters long and ends inside a string, which gives the 32 bytes that the
    // message below must name.
    WriteRecord("torn.jsonl", 4, R"({"recordVersion":1,"tool":"oskar)");
    CtlRun run = Ctl({"records", "push", File("torn.jsonl").string(), "--to", m_server.Url()});
    // The exit code reports the bad end of the file even though the four whole lines before it
    // were stored; a caller can't take this code to mean that nothing was written.
    EXPECT_EQ(run.exitCode, EXIT_BAD_FILE);
    EXPECT_EQ(run.out, "4 lines: 4 stored, 0 already in the database\n");
    EXPECT_NE(run.err.find("torn.jsonl: the last 32 bytes are not a whole line"), std::string::npos)
        << run.err;
    EXPECT_EQ(Stored(), "4\n");

    // Pushed again, whole now: only the new line is stored.
    WriteRecord("torn.jsonl", 5);
    run = Ctl({"--json", "records", "push", File("torn.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    // Five lines are sent. Units 1 to 4 are the same bytes as before and count as already there,
    // so only unit 5 is new.
    EXPECT_EQ(run.Json()["stored"], 1);
    EXPECT_EQ(run.Json()["alreadyThere"], 4);
    EXPECT_EQ(Stored(), "5\n");

    // A different line under a stored key is refused and named, the others stored.
    std::string changed = test::ReadFile(File("torn.jsonl"));
    // Only unit 2's line matches, as the comma after the 2 rules out longer numbers. The result
    // changes while run, port, unit and operation, which the refusal names, stay as they were, so
    // the line meets the stored one with different text.
    changed =
        std::regex_replace(changed, std::regex(R"("unitNumber":2,"unitId":null,"result":"ok")"),
                           R"("unitNumber":2,"unitId":null,"result":"gateway-failed")");
    test::WriteFile(File("changed.jsonl"), changed);
    run = Ctl({"records", "push", File("changed.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_BAD_FILE);
    EXPECT_NE(run.err.find("another line is stored under run aa"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", port COM3, unit 2, write"), std::string::npos) << run.err;
    // All five rows still say ok: the changed line neither replaced the stored one nor was added
    // beside it.
    EXPECT_EQ(
        m_server.Sql("SELECT count(*) FROM oskaren_record_lines WHERE line->>'result' = 'ok'"),
        "5\n");
}

// A line a power cut left unfinished is mended by the next run's first line: the file stays
// whole lines, the torn bytes are kept in a line of their own, and every line reaches the
// database.
TEST_F(RecordsTest, ALineLeftTornIsMendedByTheNextRunAndEveryLineIsPushed) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    // An ASSERT inside StartGateway returns only from that helper; this wrapper ends the test as
    // well, so the probe isn't run without its gateway.
    ASSERT_NO_FATAL_FAILURE(StartGateway(12));
    const std::vector<std::string> probe = {"--log", File("torn.jsonl").string(), "probe", "COM12"};
    ASSERT_EQ(Ctl(probe).exitCode, EXIT_ALL_OK);
    const std::string whole = test::ReadFile(File("torn.jsonl"));
    // The start of the file's first line stands in for a line cut off in writing. It has no
    // newline, so the next run finds the file ending in the middle of a line.
    const std::string torn = whole.substr(0, 70);
    test::WriteFile(File("torn.jsonl"), whole + torn);
    ASSERT_EQ(Ctl(probe).exitCode, EXIT_ALL_OK);

    const std::vector<json> lines = test::JsonLinesOf(test::ReadFile(File("torn.jsonl")));
    // Each probe writes three lines, so the file holds 3 from the first run, 1 for the mended
    // bytes and 3 from the second. That puts the torn line at index 3 and the second run's start
    // at index 4.
    ASSERT_EQ(lines.size(), 7u);
    // A line that does not parse comes back as a discarded value. This is looked at for every line
    // before the fields of single lines are read.
    for (const json& line : lines) {
        EXPECT_FALSE(line.is_discarded());
    }
    EXPECT_EQ(lines[3]["kind"], "torn-line");
    EXPECT_EQ(lines[3]["text"], torn);
    EXPECT_EQ(lines[3]["bytes"], torn.size());
    EXPECT_EQ(lines[4]["kind"], "run-start");
    // The mended line belongs to the run that found it, not to the one that was cut off, although
    // it stands before that run's own run-start line.
    EXPECT_EQ(lines[3]["runId"], lines[4]["runId"]);
    const std::string validate = "python3 " OSKAREN_SOURCE_DIR
                                 "/tests/tools/oskarenctl/validate_record.py " OSKAREN_SOURCE_DIR
                                 "/docs/record.schema.json " +
                                 File("torn.jsonl").string();
    // std::system gives the shell's status, which is 0 only if the validator ran and ended with 0;
    // a machine without python3 fails here too.
    EXPECT_EQ(std::system(validate.c_str()), 0);

    const CtlRun run =
        Ctl({"records", "push", File("torn.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    EXPECT_EQ(Stored(), "7\n");
    // The ->> operator gives the string with its JSON escapes undone, so this shows that the torn
    // bytes, quotes included, came through the file and the database unchanged.
    EXPECT_EQ(m_server.Sql("SELECT line->>'text' FROM oskaren_record_lines "
                           "WHERE line->>'kind' = 'torn-line'"),
              torn + "\n");
}

// A power cut can leave a file's last block as zero bytes: mended, they are a line the database
// takes like any other, so that the record's later lines are pushed too.
TEST_F(RecordsTest, ATornEndOfZeroBytesIsMendedIntoALineTheDatabaseTakes) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    ASSERT_NO_FATAL_FAILURE(StartGateway(13));
    const std::vector<std::string> probe = {"--log", File("zeros.jsonl").string(), "probe",
                                            "COM13"};
    ASSERT_EQ(Ctl(probe).exitCode, EXIT_ALL_OK);
    const std::string zeros(40, '\0');
    // The 40 zero bytes survive the joining because std::string carries its length. They are a
    // harder case than torn text: PostgreSQL's text can't hold a zero byte and its jsonb refuses
    // the escape for one, so the form in which they are mended decides whether the push succeeds.
    test::WriteFile(File("zeros.jsonl"), test::ReadFile(File("zeros.jsonl")) + "{\"a\"" + zeros);
    ASSERT_EQ(Ctl(probe).exitCode, EXIT_ALL_OK);

    const std::vector<json> lines = test::JsonLinesOf(test::ReadFile(File("zeros.jsonl")));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3]["kind"], "torn-line");
    // The count is of the bytes found in the file: 4 for {"a" and 40 zeros, 44 in all.
    EXPECT_EQ(lines[3]["bytes"], zeros.size() + 4);
    const CtlRun run =
        Ctl({"records", "push", File("zeros.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    EXPECT_EQ(Stored(), "7\n");
}

TEST_F(RecordsTest, ATableOfANewerSchemaIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    // The row is added beside the one init made, so the highest version is now 2 while the table
    // itself is unchanged. Only the version number can make the commands refuse.
    m_server.Sql("INSERT INTO oskaren_records_schema (version) VALUES (2)");
    WriteRecord("good.jsonl", 2);
    // The first list spells out its type because the loop can't deduce one from bare braces; the
    // other two take theirs from it. init is among the three, as it too must leave a newer table
    // alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"records", "init", "--to", m_server.Url()},
          {"records", "push", File("good.jsonl").string(), "--to", m_server.Url()},
          {"records", "report", "--from", m_server.Url()}}) {
        SCOPED_TRACE(args[1]);
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exitCode, EXIT_DATABASE_SCHEMA);
        EXPECT_NE(run.err.find("is of schema version 2, newer than this oskarenctl's 1: use a "
                               "newer oskarenctl"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Stored(), "0\n");
    EXPECT_EQ(m_server.Sql("SELECT max(version) FROM oskaren_records_schema"), "2\n");
}

// A port silent twice in one run (two dead units in a row) gives two notes alike: each is a
// line of its own in the database, not a conflict that stops the push.
TEST_F(RecordsTest, TwoNotesAlikeOnOnePortAreStoredAsTwoLines) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    test::WriteFile(File("plant.json"), line::FormatSettingsFile(test::EditedSettings(), false));
    const std::filesystem::path dir = m_dir.MakeDir("fixture48");
    // Of the three units the first two are dead, so the station meets two silent units before the
    // one that answers. Standard output goes to a file because nobody reads it here, and a full
    // pipe would block the fixture.
    test::PipedProcess fixture(
        {OSKAREN_VIRTUAL_GATEWAY_PATH, "--runtime-dir", m_roots.runtime.string(), "--port", "48",
         "--units", "3", "--new-node-per-unit", "--dead-units", "1,2", "--absent",
         std::to_string(line::STATION_MIN_ABSENCE_MS)},
        dir / "stderr", dir / "stdout");
    const auto deadline = std::chrono::steady_clock::now() + test::PROCESS_START_LIMIT;
    // The station may be started only once the fixture's port name resolves, which happens some
    // time after its process has started.
    while (!platform::ResolveComName(Com(48), m_roots) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    test::PipedProcess station({OSKARENCTL_PATH, "--runtime-dir", m_roots.runtime.string(), "--log",
                                File("record.jsonl").string(), "station", "-i",
                                File("plant.json").string(), Com(48), "--count", "1"},
                               File("station.stderr"));
    // The operator takes out each unit the station has told of, dead or done.
    while (const std::optional<std::string> line = station.ReadLine()) {
        // Both kinds of line need an answer: without "next" after a dead unit the fixture would
        // not go on to the next one, and the loop would wait until ReadLine gives up. The loop
        // ends when the station closes its output.
        if (line->starts_with("#") || line->ends_with(": a unit does not answer")) {
            fixture.WriteLine("next");
        }
    }
    EXPECT_EQ(station.WaitForExit(), EXIT_ALL_OK);

    const std::string record = test::ReadFile(File("record.jsonl"));
    std::size_t silent = 0;
    for (const json& line : test::JsonLinesOf(record)) {
        // The empty default is for lines that have no "kind", such as those that report a unit.
        silent += line.value("kind", "") == "unit-silent" ? 1 : 0;
    }
    EXPECT_EQ(silent, 2u) << record;
    const CtlRun run =
        Ctl({"records", "push", File("record.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    EXPECT_EQ(m_server.Sql("SELECT count(*) FROM oskaren_record_lines "
                           "WHERE line->>'kind' = 'unit-silent'"),
              "2\n");
}

// Two lines under one key in one batch: the same line (a file given twice) is stored once; a
// different one (two notes alike from a build that did not number them) is a conflict named,
// not a failed database statement.
TEST_F(RecordsTest, LinesUnderOneKeyInOneBatchAreStoredOnceOrNamed) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    WriteRecord("units.jsonl", 3);
    CtlRun run = Ctl({"records", "push", File("units.jsonl").string(), File("units.jsonl").string(),
                      "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    // The second copy of each line counts as already in the database although both came in the
    // same push: 6 read, 3 stored, 3 repeated.
    EXPECT_EQ(run.out, "6 lines: 3 stored, 3 already in the database\n");

    // The text stops inside the time, and each note adds its own last second, 1 or 5. The two
    // differ in nothing else, and the time is not among the key fields that the refusal names, so
    // they collide. With no unit number in the note, the message says unit 0.
    const std::string note =
        R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":"1.0.0.1","host":"h",)"
        R"("runId":"bb000000000000000000000000000000","command":"station","tags":{},)"
        R"("settingsFile":null,"kind":"unit-silent","time":"2027-01-01T08:00:0)";
    test::WriteFile(File("notes.jsonl"), note + "1.000Z\",\"port\":\"COM3\"}\n" + note +
                                             "5.000Z\",\"port\":\"COM3\"}\n");
    run = Ctl({"records", "push", File("notes.jsonl").string(), "--to", m_server.Url()});
    EXPECT_EQ(run.exitCode, EXIT_BAD_FILE) << run.err;
    EXPECT_NE(run.err.find("run bb000000000000000000000000000000, port COM3, unit 0, unit-silent"),
              std::string::npos)
        << run.err;
    // The first note under the key stays stored although the second was refused. The bb prefix
    // leaves out the three unit lines pushed before, whose run begins with aa.
    EXPECT_EQ(m_server.Sql("SELECT count(*) FROM oskaren_record_lines WHERE run_id LIKE 'bb%'"),
              "1\n");
}

// Four stations, each on its own fixture and pushing its own record, while the database goes
// away and comes back.
TEST_F(RecordsTest, FourStationsPushEveryLineOnceThroughAnOutage) {
    ASSERT_EQ(Ctl({"records", "init", "--to", m_server.Url()}).exitCode, EXIT_ALL_OK);
    test::WriteFile(File("plant.json"), line::FormatSettingsFile(test::EditedSettings(), false));
    constexpr int STATIONS = 4;
    constexpr int UNITS = 8;
    std::vector<std::unique_ptr<test::PipedProcess>> fixtures;
    std::vector<std::unique_ptr<test::PipedProcess>> stations;
    for (int i = 0; i < STATIONS; ++i) {
        const int number = 41 + i;
        const std::filesystem::path dir = m_dir.MakeDir("fixture" + std::to_string(number));
        // Each fixture has a port of its own, COM41 to COM44, and one faulty unit, the third. That
        // is where the 7 passed and 1 failed of every station come from.
        fixtures.push_back(std::make_unique<test::PipedProcess>(
            std::vector<std::string>{OSKAREN_VIRTUAL_GATEWAY_PATH, "--runtime-dir",
                                     m_roots.runtime.string(), "--port", std::to_string(number),
                                     "--units", std::to_string(UNITS), "--absent",
                                     std::to_string(line::STATION_MIN_ABSENCE_MS),
                                     "--store-altered", "--faulty-units", "3"},
            dir / "stderr", dir / "stdout"));
        const auto deadline = std::chrono::steady_clock::now() + test::PROCESS_START_LIMIT;
        while (!platform::ResolveComName(Com(number), m_roots) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(platform::ResolveComName(Com(number), m_roots)) << Com(number);
        stations.push_back(std::make_unique<test::PipedProcess>(
            std::vector<std::string>{OSKARENCTL_PATH, "--runtime-dir", m_roots.runtime.string(),
                                     "--log", File("record" + std::to_string(i) + ".jsonl"),
                                     "--tag", "station=line-" + std::to_string(i), "station", "-i",
                                     File("plant.json").string(), Com(number), "--count",
                                     std::to_string(UNITS), "--push", m_server.Url()},
            File("station" + std::to_string(i) + ".stderr")));
    }

    // An operator per station takes each reported unit out.
    std::atomic<int> unitsDone = 0;
    // Sized before the threads start and never resized. Each operator appends only to its own
    // station's list, so no lock is needed, and the test reads the lists after the threads are
    // joined.
    std::vector<std::vector<std::string>> lines(STATIONS);
    std::vector<std::thread> operators;
    for (int i = 0; i < STATIONS; ++i) {
        // The index is captured by value because the loop goes on changing its own i while the
        // threads run; the rest is shared by reference and outlives them.
        operators.emplace_back([&, i] {
            while (std::optional<std::string> line = stations[i]->ReadLine()) {
                lines[i].push_back(*line);
                if (line->starts_with("#")) {
                    fixtures[i]->WriteLine("next");
                    ++unitsDone;
                }
            }
        });
    }
    // Counts units over all stations together, not per station, so one may be ahead of another.
    // After 60 seconds it gives up and returns false, so a stuck station becomes a failure, not a
    // hang.
    const auto waitFor = [&](int units) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (unitsDone < units && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return unitsDone >= units;
    };
    // The server is stopped once 8 of the 32 units are done and comes back after 20, so record
    // lines are written before, during and after the outage, and the stations must keep working
    // without the database.
    EXPECT_TRUE(waitFor(STATIONS * 2));
    ASSERT_TRUE(m_server.Stop());
    EXPECT_TRUE(waitFor(STATIONS * 5));
    ASSERT_TRUE(m_server.Resume());
    // An operator ends when its station's output ends. Joining here makes the collected lines
    // complete before they are checked.
    for (std::thread& worker : operators) {
        worker.join();
    }

    std::set<std::string> hashes;
    std::size_t recordLines = 0;
    std::vector<std::string> files;
    for (int i = 0; i < STATIONS; ++i) {
        SCOPED_TRACE(i);
        // The code comes from the faulty unit in each station; the outage must not show in it.
        EXPECT_EQ(stations[i]->WaitForExit(), EXIT_GATEWAY_FAILED);
        // Eight unit reports and the closing summary make nine lines. This is an ASSERT because
        // back() on an empty list would be undefined.
        ASSERT_EQ(lines[i].size(), static_cast<std::size_t>(UNITS + 1));
        EXPECT_EQ(lines[i].back(),
                  "8 units: 7 passed, 1 failed; 0 record lines not yet in the database");
        // The outage was told, once, with its reason.
        const std::string errors = test::ReadFile(File("station" + std::to_string(i) + ".stderr"));
        const std::regex told("cannot push the record to the database \\((refused)\\)");
        // The distance between the two iterators is the number of matches; a default-made iterator
        // marks the end. One match means that repeated tries during the outage did not repeat the
        // message.
        EXPECT_EQ(std::distance(std::sregex_iterator(errors.begin(), errors.end(), told),
                                std::sregex_iterator()),
                  1)
            << errors;
        files.push_back(File("record" + std::to_string(i) + ".jsonl").string());
        for (const std::string& line : LinesOf(test::ReadFile(files.back()))) {
            hashes.insert(Sha256Of(line));
            ++recordLines;
        }
    }
    // Each file: its run-start line, a line per unit, its run-end line.
    EXPECT_EQ(recordLines, static_cast<std::size_t>(STATIONS * (UNITS + 2)));
    // A set hides duplicates, so equal sizes show that no two of the 40 lines are alike. The
    // comparison with the stored hashes relies on this.
    EXPECT_EQ(hashes.size(), recordLines);
    // Every line exactly once: as many rows as lines, each row one of the files' lines.
    EXPECT_EQ(Stored(), std::to_string(recordLines) + "\n");
    std::set<std::string> stored;
    for (const std::string& hash :
         LinesOf(m_server.Sql("SELECT line_sha256 FROM oskaren_record_lines"))) {
        stored.insert(hash);
    }
    // Equal sets alone would not notice a line stored twice; together with the row count above
    // they show that each line is there exactly once.
    EXPECT_EQ(stored, hashes);

    // The report must come out the same, character for character, whether it is made from the four
    // files or from the database, under each grouping.
    for (const char* by : {"station", "port", "day"}) {
        SCOPED_TRACE(by);
        std::vector<std::string> fromFiles{"records", "report", "--by", by};
        fromFiles.insert(fromFiles.end(), files.begin(), files.end());
        const CtlRun a = Ctl(fromFiles);
        const CtlRun b = Ctl({"records", "report", "--by", by, "--from", m_server.Url()});
        EXPECT_EQ(a.exitCode, EXIT_ALL_OK) << a.err;
        EXPECT_EQ(b.exitCode, EXIT_ALL_OK) << b.err;
        EXPECT_EQ(a.out, b.out);
        // The closing row covers all stations, so it is the same for every grouping: 4 times 8 is
        // 32 units, 28 of them passed, 28 / 32 is 87.5 %, and 4 failed.
        EXPECT_NE(a.out.find("all                   32     28          87.5 %   0        4"),
                  std::string::npos)
            << a.out;
    }
}

}  // namespace
}  // namespace oskaren::ctl
