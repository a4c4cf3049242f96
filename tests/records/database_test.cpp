// The records table in a real PostgreSQL server: its versions, pushes that store each line
// once, and the same report from the table as from the files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "records/database.h"
#include "records/record_file.h"
#include "records/report.h"
#include "tests/records/record_lines.h"
#include "tests/support/postgres_server.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::records {
namespace {

// Drives Database against a server that belongs to the fixture, so a test starts from an empty
// database and has to call Init before it can push or tally. Texts from StationLine or written by
// hand become keyed lines, mostly through Lines(), and go into the table through Push. The outcome
// is read from PushCounts and DatabaseError, and also by plain SQL through m_server, which goes
// round the class under test. The password travels in the PGPASSWORD variable, which the whole
// process shares and SetUp sets before Connect is called.
class DatabaseTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so a machine without
    // PostgreSQL reports skipped tests, not failed ones. The last argument of setenv overwrites a
    // value that is already there.
    void SetUp() override {
        std::string why;
        if (!m_server.Start(&why)) {
            GTEST_SKIP() << "no PostgreSQL server can be started here: " << why;
        }
        ::setenv("PGPASSWORD", test::PostgresServer::PASSWORD, 1);
    }

    Database Connected() {
        DatabaseError error;
        std::optional<Database> database = Database::Connect(m_server.Url(), &error);
        EXPECT_TRUE(database) << error.message;
        return std::move(*database);
    }

    // Keys come from the same KeyOfLine that reads record files. A text it refuses makes value()
    // throw, which fails the test, so lines that are meant to be refused have to be built without
    // this helper. The line number is 0 because these texts come from no file.
    std::vector<RecordFileLine> Lines(const std::vector<std::string>& texts) {
        std::vector<RecordFileLine> lines;
        for (const std::string& text : texts) {
            std::string why;
            lines.push_back({text, KeyOfLine(text, &why).value(), 0});
        }
        return lines;
    }

    // The count comes back as printed text with its line break, so callers compare it with "0\n",
    // not with a number.
    std::string StoredCount() { return m_server.Sql("SELECT count(*) FROM oskaren_record_lines"); }

    test::PostgresServer m_server;
};

TEST_F(DatabaseTest, InitCreatesTheTableOnceAndRefusesANewerOne) {
    Database database = Connected();
    DatabaseError error;
    // Looking does not create the table: the check fails on the fresh database, and the Init below
    // still has it to make.
    EXPECT_FALSE(database.CheckSchema(&error));
    EXPECT_EQ(error.failure, DatabaseFailure::Schema);
    EXPECT_EQ(error.message,
              "this database has no records table: run oskarenctl records init first");
    EXPECT_EQ(database.Init(&error), SCHEMA_VERSION) << error.message;
    // The second Init finds the version already there and returns it again. The single row counted
    // below shows that it added no second one.
    EXPECT_EQ(database.Init(&error), SCHEMA_VERSION) << error.message;
    EXPECT_TRUE(database.CheckSchema(&error));
    EXPECT_EQ(m_server.Sql("SELECT count(*) FROM oskaren_records_schema"), "1\n");

    // A table that a newer oskarenctl made is left as it is.
    m_server.Sql("INSERT INTO oskaren_records_schema (version) VALUES (" +
                 std::to_string(SCHEMA_VERSION + 1) + ")");
    EXPECT_FALSE(database.Init(&error));
    EXPECT_EQ(error.failure, DatabaseFailure::Schema);
    EXPECT_NE(error.message.find("newer than this oskarenctl's"), std::string::npos);
    EXPECT_FALSE(database.CheckSchema(&error));
    EXPECT_EQ(error.failure, DatabaseFailure::Schema);
    // The highest version is still the one inserted by hand, so the refused Init wrote nothing
    // over it.
    EXPECT_EQ(m_server.Sql("SELECT max(version) FROM oskaren_records_schema"),
              std::to_string(SCHEMA_VERSION + 1) + "\n");
}

TEST_F(DatabaseTest, ALinePushedAgainIsStoredOnceAndAnotherUnderItsKeyIsNamed) {
    Database database = Connected();
    DatabaseError error;
    ASSERT_TRUE(database.Init(&error)) << error.message;
    std::vector<std::string> texts;
    // Ten lines more than PUSH_BATCH_LINES, so the push cannot fit in one batch and the counts
    // must add up across batches. The remainder keeps StartAt's argument within 0 to 599; starts
    // that repeat do no harm, since the key holds run, port, unit number and operation, not the
    // time.
    for (int unit = 1; unit <= static_cast<int>(PUSH_BATCH_LINES) + 10; ++unit) {
        texts.push_back(test::StationLine({.unit = unit, .start = test::StartAt(unit % 600)}));
    }
    PushCounts counts;
    ASSERT_TRUE(database.Push(Lines(texts), &counts, &error)) << error.message;
    EXPECT_EQ(counts.stored, texts.size());
    EXPECT_EQ(counts.alreadyThere, 0u);

    // Once more, with one line changed under its key, and one twice within the push.
    std::vector<std::string> again = texts;
    // Index 5 holds unit 6, as the units start at 1. The new text has the old key but another
    // content, which makes it a conflict and not a repeat.
    again[5] = test::StationLine({.unit = 6, .reason = "verify-mismatch"});
    again.push_back(texts[0]);
    // Emptied so that the numbers below are those of the second push alone.
    counts = {};
    ASSERT_TRUE(database.Push(Lines(again), &counts, &error)) << error.message;
    EXPECT_EQ(counts.stored, 0u);
    // With N texts, this push has N + 1 lines: N - 1 unchanged, one changed, and unit 1 a second
    // time. The changed one goes to conflicts, which leaves N - 1 + 1 = N as already there.
    EXPECT_EQ(counts.alreadyThere, texts.size());
    ASSERT_EQ(counts.conflicts.size(), 1u);
    EXPECT_EQ(counts.conflicts[0],
              (RecordKey{"2105a5cb277b2f584a8523d807f63dfa", "COM3", 6, "write"}));
    EXPECT_EQ(StoredCount(), std::to_string(texts.size()) + "\n");
    // The first line under the key stays.
    EXPECT_EQ(
        m_server.Sql("SELECT line->>'result' FROM oskaren_record_lines WHERE unit_number = 6"),
        "ok\n");
}

// A row that another transaction has inserted but not committed is invisible to a query, yet an
// insert under the same key has to wait for it. A push that compared lines only before its insert
// would miss this row, so the test holds one open while the push runs.
TEST_F(DatabaseTest, ALineAnotherPushCommitsMeanwhileIsComparedToo) {
    Database database = Connected();
    DatabaseError error;
    ASSERT_TRUE(database.Init(&error)) << error.message;
    // Another push stores a different line under the key, and commits only after this push
    // has met its row and waits on it.
    std::future<std::string> other = std::async(std::launch::async, [&] {
        return m_server.Sql(
            "INSERT INTO oskaren_record_lines"
            " (run_id, port, unit_number, operation, line_sha256, line)"
            " VALUES ('2105a5cb277b2f584a8523d807f63dfa', 'COM3', 1, 'write', 'other', '{}');"
            " SELECT pg_sleep(1.5);");
    });
    // The statements run in order, so a session seen in pg_sleep has already done its insert. This
    // is how the test knows that the row is in place but not committed.
    const auto waits = [&] {
        return m_server.Sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'");
    };
    // Bounded, so that an insert that fails, and so does not reach its sleep, ends the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + test::GENEROUS_WAIT;
    while (waits() != "1\n" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked again because the loop also ends at the deadline. If this returns early, the future's
    // destructor still waits for the thread, which uses this fixture.
    ASSERT_EQ(waits(), "1\n");
    PushCounts counts;
    ASSERT_TRUE(database.Push(Lines({test::StationLine({.unit = 1})}), &counts, &error))
        << error.message;
    // get() waits for the other session to end and gives its output, where a failed insert would
    // show.
    EXPECT_EQ(other.get().find("psql failed"), std::string::npos);
    ASSERT_EQ(counts.conflicts.size(), 1u);
    EXPECT_EQ(counts.conflicts[0],
              (RecordKey{"2105a5cb277b2f584a8523d807f63dfa", "COM3", 1, "write"}));
    // The line is neither stored nor a repeat: the row under its key has the hash 'other', so it
    // counts as a conflict alone.
    EXPECT_EQ(counts.alreadyThere, 0u);
    EXPECT_EQ(counts.stored, 0u);
}

// The line checks and the server have to agree in both directions. A line that the checks let
// through but the server refuses would fail its whole batch, and one refused needlessly would keep
// a good record out.
TEST_F(DatabaseTest, WhatTheLineChecksTakeTheServerStores) {
    Database database = Connected();
    DatabaseError error;
    ASSERT_TRUE(database.Init(&error)) << error.message;
    // Left open after the port, so that a case adds its own fields and the closing brace.
    const std::string head =
        R"({"recordVersion":1,"tool":"oskarenctl","runId":"r","operation":"write","port":"COM3",)";
    struct Case {
        const char* what;
        std::string line;
        bool taken;
    };
    // Balanced brackets, 200000 deep: well-formed JSON that is refused for its depth alone.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Case cases[] = {
        {"the first year", head + R"("unitNumber":1,"start":"0001-01-01T00:00:00.000Z"})", true},
        {"the last year", head + R"("unitNumber":2,"start":"9999-12-31T23:59:59.999Z"})", true},
        {"a leap second", head + R"("unitNumber":3,"start":"2016-12-31T23:59:60Z"})", true},
        {"a date alone", head + R"("unitNumber":4,"start":"2027-01-01"})", true},
        {"year zero", head + R"("unitNumber":5,"start":"0000-01-01"})", false},
        {"a NUL in a value", head + R"("unitNumber":6,"tags":{"order":"a\u0000b"}})", false},
        {"a NUL in a name", head + R"("unitNumber":7,"tags":{"a\u0000":"b"}})", false},
        {"a NUL in the key", head + R"("unitNumber":8,"reason":"\u0000"})", false},
        {"a number past any range", head + R"("unitNumber":9,"durationMs":1e999999})", false},
        {"a deep nesting", head + R"("unitNumber":10,"tags":)" + deep + "}", false},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<RecordKey> key = KeyOfLine(c.line, &why);
        EXPECT_EQ(key.has_value(), c.taken) << c.what << ": " << why;
        // The server is asked too, so that the line checks and it stay of one mind.
        std::vector<RecordFileLine> lines = {
            {c.line, key.value_or(RecordKey{"r", "COM3", 99, "write"}), 1}};
        // A refused line has no key, so it is pushed under one with unit 99. That lets the push
        // give its own verdict on a text that KeyOfLine has already turned down.
        PushCounts counts;
        EXPECT_EQ(database.Push(lines, &counts, &error), c.taken)
            << c.what << ": " << error.message;
        if (!c.taken) {
            // The lines are at fault, not the server's reach.
            EXPECT_EQ(error.failure, DatabaseFailure::Data) << c.what << ": " << error.message;
        }
        // The next case starts with an empty table, whatever this one stored.
        m_server.Sql("DELETE FROM oskaren_record_lines");
    }
}

TEST_F(DatabaseTest, ABatchThatFailsStoresNothingOfItself) {
    Database database = Connected();
    DatabaseError error;
    ASSERT_TRUE(database.Init(&error)) << error.message;
    // A start time that the line's checks let through but the server's calendar refuses.
    std::vector<std::string> texts = {
        test::StationLine({.unit = 1}),
        test::StationLine({.unit = 2, .start = "2027-02-29T08:00:00.000Z"})};
    std::vector<RecordFileLine> lines;
    for (const std::string& text : texts) {
        // The key is written out here instead of being asked of KeyOfLine. The size is read before
        // the line is added, so the units are 0 + 1 = 1 and 1 + 1 = 2, as in the texts.
        lines.push_back({text,
                         {"2105a5cb277b2f584a8523d807f63dfa", "COM3",
                          static_cast<int>(lines.size()) + 1, "write"},
                         0});
    }
    PushCounts counts;
    EXPECT_FALSE(database.Push(lines, &counts, &error));
    EXPECT_EQ(error.failure, DatabaseFailure::Data);
    // Unit 1 is a good line and comes first, yet it is not kept either: a batch is stored whole or
    // not at all.
    EXPECT_EQ(StoredCount(), "0\n");
}

TEST_F(DatabaseTest, TheReportFromTheTableIsTheReportFromTheFiles) {
    Database database = Connected();
    DatabaseError error;
    ASSERT_TRUE(database.Init(&error)) << error.message;
    test::TempDir dir;
    const std::string path = (dir.Path() / "record.jsonl").string();
    std::vector<std::string> texts;
    // Indexed by i % 8, so the remainders 3 and 5 carry a reason: 100 of the 400 lines.
    const char* const reasons[] = {"", "", "", "verify-mismatch", "", "no-answer", "", ""};
    const char* const operators[] = {"anna", "ben", "chen"};
    // Both runs number their units 1 to 200, so the run id is what keeps i = 0 and i = 200 apart:
    // both are unit 1 on COM3.
    for (int i = 0; i < 400; ++i) {
        const std::string reason = reasons[i % 8];
        // For i = 4 the unit id is U3, the same as for i = 3, which makes 80 retests and 320
        // different ids. 37 and 400 share no factor, so the durations are 400 different values
        // from 900.5 to 1299.5, and a percentile or mean taken over other lines would be likely to
        // differ.
        texts.push_back(
            test::StationLine({.runId = i < 200 ? "run-a" : "run-b",
                               .port = "COM" + std::to_string(3 + i % 4),
                               .unit = i % 200 + 1,
                               // Every fifth unit is a retest of the one before it.
                               .unitId = "U" + std::to_string(i % 5 == 4 ? i - 1 : i),
                               .start = test::StartAt(i % 300, i / 150),
                               .reason = reason,
                               .durationMs = 900.5 + (i * 37) % 400,
                               .station = i % 3 == 0 ? "" : "line-" + std::to_string(i % 2),
                               .operatorName = operators[i % 3],
                               .host = "host-" + std::to_string(i % 2)}));
    }
    // A run's own lines, and one of an operation the report does not know, are stored and
    // counted by neither report.
    for (const char* runId : {"run-a", "run-b"}) {
        for (const std::string& text : test::RunLinesOf(runId)) {
            texts.push_back(text);
        }
    }
    std::ofstream file(path);
    for (const std::string& text : texts) {
        file << text << "\n";
    }
    // Closed before TallyFiles opens the path, or the last lines could still be in the stream's
    // buffer.
    file.close();
    PushCounts counts;
    ASSERT_TRUE(database.Push(Lines(texts), &counts, &error)) << error.message;
    // Nothing was a repeat or a conflict, so the table and the file hold the same lines.
    EXPECT_EQ(counts.stored, texts.size());

    for (const char* by : {"", "day", "station", "operator", "port", "tag:operator", "tag:none"}) {
        // Three time windows: open, bounded on both sides, and with a start alone. Together with
        // the seven groupings that makes 21 comparisons. The first pair spells out its type
        // because the list's element type cannot be deduced from bare braces.
        for (const auto& [since, until] : {std::pair<std::string, std::string>{"", ""},
                                           {test::StartAt(30), test::StartAt(200, 1)},
                                           {"2027-01-02", ""}}) {
            SCOPED_TRACE(std::string(by) + " " + since + " " + until);
            ReportQuery query;
            if (*by != '\0') {
                query.grouping = GroupingOf(by).value();
            }
            // TimeOf refuses an empty text, so a bound that is not given is left as the query has
            // it by default.
            if (!since.empty()) {
                query.sinceMs = TimeOf(since);
            }
            if (!until.empty()) {
                query.untilMs = TimeOf(until);
            }
            // Both tallies get the same grouping and query and differ only in where the attempts
            // come from.
            ReportTally fromFiles(query.grouping);
            ASSERT_EQ(TallyFiles({path}, query, &fromFiles).problem, "");
            ReportTally fromTable(query.grouping);
            ASSERT_TRUE(database.TallyAttempts(query, &fromTable, &error)) << error.message;
            const YieldReport a = fromFiles.Finish();
            const YieldReport b = fromTable.Finish();
            // Two empty reports would be equal as well, so the window must have caught something.
            EXPECT_GT(a.total.units, 0);
            // True for the open window alone. There the total must be the 400 attempts, without
            // the run lines that were stored beside them.
            if (since.empty()) {
                EXPECT_EQ(a.total.attempts, 400);
                EXPECT_EQ(b.total.attempts, 400);
            }
            EXPECT_EQ(ReportText(a), ReportText(b));
            EXPECT_EQ(ReportJson(a), ReportJson(b));
        }
    }
}

TEST_F(DatabaseTest, ConnectionFailuresSayWhy) {
    struct Case {
        std::string what;
        std::string url;
        const char* password;
        DatabaseFailure failure;
    };
    // The wrong and the missing password use the working URL, so the password is the one thing
    // that can fail. Both URIs that carry a password name the running server too, so they are
    // refused for carrying it, not for being out of reach. "host=/tmp dbname=postgres" is a form
    // libpq itself accepts, but Connect takes URIs alone; the last case has an IPv6 bracket that
    // is not closed.
    const Case cases[] = {
        {"a wrong password", m_server.Url(), "wrong", DatabaseFailure::Authentication},
        {"no password", m_server.Url(), nullptr, DatabaseFailure::Authentication},
        {"a folder with no server", "postgresql:///postgres?host=/nonexistent&user=oskaren",
         test::PostgresServer::PASSWORD, DatabaseFailure::Refused},
        {"a password in the URI", "postgresql://oskaren:secret@/postgres?host=" + m_server.Dir(),
         test::PostgresServer::PASSWORD, DatabaseFailure::Url},
        {"a password as a parameter", m_server.Url() + "&password=secret",
         test::PostgresServer::PASSWORD, DatabaseFailure::Url},
        {"no URI", "host=/tmp dbname=postgres", test::PostgresServer::PASSWORD,
         DatabaseFailure::Url},
        {"a URI of nonsense", "postgresql://[::1/x", test::PostgresServer::PASSWORD,
         DatabaseFailure::Url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null password means that the variable is absent, which is not the same as empty. It is
        // set or removed per case because the one before may have changed it.
        if (c.password != nullptr) {
            ::setenv("PGPASSWORD", c.password, 1);
        } else {
            ::unsetenv("PGPASSWORD");
        }
        // No ~/.pgpass of the machine's may answer for the test.
        ::setenv("PGPASSFILE", "/nonexistent", 1);
        DatabaseError error;
        EXPECT_FALSE(Database::Connect(c.url, &error));
        // Words are compared instead of enum values so that a mismatch prints readably, and the
        // std::string makes it a comparison of text.
        EXPECT_EQ(FailureWord(error.failure), std::string(FailureWord(c.failure)));
        EXPECT_FALSE(error.message.empty());
    }
}

}  // namespace
}  // namespace oskaren::records
