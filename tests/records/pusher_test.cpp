// The station's background pusher against a real server that goes away and comes back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/database.h"
#include "records/pusher.h"
#include "tests/records/record_lines.h"
#include "tests/support/postgres_server.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::records {
namespace {

// Plays the station by appending lines to a record file while a BackgroundPusher follows that file
// and sends what is new to the server. The tests watch from three sides: the row count in the
// table, the pusher's own Unsent(), and the messages it hands to the callback. As the pusher works
// in the background, states are polled for with Eventually, not expected at once. Two orders
// matter: Init before the pusher can store anything, and Start before the lines it is to send.
class PusherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!m_server.Start(&why)) {
            GTEST_SKIP() << "no PostgreSQL server can be started here: " << why;
        }
        ::setenv("PGPASSWORD", test::PostgresServer::PASSWORD, 1);
        m_path = (m_dir.Path() / "record.jsonl").string();
    }

    // Adds the units from first to last, both included. The tail gets no line break, so it stands
    // for a line still being written. The stream closes on return, so the pusher can see the whole
    // addition.
    void Append(int from, int to, const std::string& tail = "") {
        std::ofstream file(m_path, std::ios::app);
        for (int unit = from; unit <= to; ++unit) {
            file << test::StationLine({.unit = unit}) << "\n";
        }
        file << tail;
    }

    // Waits (bounded, so that a fault fails instead of hanging) until done() holds.
    template <typename Done>
    bool Eventually(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + test::GENEROUS_WAIT;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Asked once more, so that a state reached during the last sleep still counts.
        return done();
    }

    std::string Stored() { return m_server.Sql("SELECT count(*) FROM oskaren_record_lines"); }

    // Returns a copy made under the lock, since the pusher may add a message while the test looks.
    std::vector<std::string> Told() {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

    // The callback holds this fixture, so the pusher must end before it does; as a local of the
    // test body it does.
    BackgroundPusher MakePusher() {
        return BackgroundPusher(m_path, m_server.Url(), [this](const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_told.push_back(text);
        });
    }

    test::PostgresServer m_server;
    test::TempDir m_dir;
    std::string m_path;
    // Guards m_told, which the callback fills and the test reads.
    std::mutex m_mutex;
    std::vector<std::string> m_told;
};

TEST_F(PusherTest, LinesWaitWhileTheDatabaseIsAwayAndGoOutWhenItIsBack) {
    DatabaseError error;
    // The pusher does not create the table, so it is made here over a connection that closes at
    // the end of the statement.
    ASSERT_TRUE(Database::Connect(m_server.Url(), &error)->Init(&error)) << error.message;
    BackgroundPusher pusher = MakePusher();
    pusher.Start();
    Append(1, 5);
    ASSERT_TRUE(Eventually([&] { return Stored() == "5\n"; }));
    EXPECT_TRUE(Eventually([&] { return pusher.Unsent() == 0; }));

    ASSERT_TRUE(m_server.Stop());
    Append(6, 9, R"({"recordVersion":1,"too)");
    // Four, not five: the torn tail after unit 9 is not counted as a line.
    ASSERT_TRUE(Eventually([&] { return pusher.Unsent() == 4 && !Told().empty(); }));
    // Tried again and again while away, told once.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * PUSH_RETRY_MS));
    ASSERT_EQ(Told().size(), 1u) << testing::PrintToString(Told());
    EXPECT_NE(Told()[0].find("cannot push the record to the database (refused): "),
              std::string::npos)
        << Told()[0];
    EXPECT_NE(Told()[0].find("its lines wait in " + m_path), std::string::npos);

    ASSERT_TRUE(m_server.Resume());
    EXPECT_TRUE(Eventually([&] { return pusher.Unsent() == 0; }));
    // The torn line is finished by its writer and then goes too.
    std::ofstream(m_path, std::ios::app)
        << test::StationLine({.unit = 10}).substr(std::string(R"({"recordVersion":1,"too)").size())
        << "\n";
    // Called right after the last line was finished, without waiting for the pusher to notice it.
    // Stop has to look at the file once more and send unit 10 itself if need be.
    pusher.Stop();
    EXPECT_EQ(pusher.Unsent(), 0);
    EXPECT_EQ(Stored(), "10\n");
    // Ten rows and ten different units: the retries while the server was away left no unit out and
    // none doubled.
    EXPECT_EQ(m_server.Sql("SELECT count(DISTINCT unit_number) FROM oskaren_record_lines"), "10\n");
}

TEST_F(PusherTest, ARunSendsItsOwnLinesInPassesAndLeavesEarlierOnes) {
    DatabaseError error;
    ASSERT_TRUE(Database::Connect(m_server.Url(), &error)->Init(&error)) << error.message;
    // An earlier run's lines, unsent.
    Append(1, 3);
    BackgroundPusher pusher = MakePusher();
    pusher.Start();
    const int lines = static_cast<int>(PUSH_PASS_LINES) + 5;
    // From 4 to 3 + lines is exactly that many units, five more than PUSH_PASS_LINES, so one pass
    // is not enough.
    Append(4, 3 + lines);
    // Both are asked, since nothing unsent could also mean that the new lines have not been
    // noticed yet.
    ASSERT_TRUE(Eventually(
        [&] { return pusher.Unsent() == 0 && Stored() == std::to_string(lines) + "\n"; }));
    pusher.Stop();
    // Units 1 to 3 were in the file before Start, so they are neither sent nor counted as unsent.
    EXPECT_EQ(m_server.Sql("SELECT min(unit_number) FROM oskaren_record_lines"), "4\n");
    EXPECT_TRUE(Told().empty()) << testing::PrintToString(Told());
}

TEST_F(PusherTest, StopEndsAPushThatAStalledServerHolds) {
    DatabaseError error;
    ASSERT_TRUE(Database::Connect(m_server.Url(), &error)->Init(&error)) << error.message;
    BackgroundPusher pusher = MakePusher();
    pusher.Start();
    Append(1, 5);
    ASSERT_TRUE(Eventually([&] { return pusher.Unsent() == 0 && Stored() == "5\n"; }));

    // The server stops answering with the pusher's connection open, then lines come.
    ASSERT_TRUE(m_server.SignalAll(SIGSTOP));
    Append(6, 9);
    ASSERT_TRUE(Eventually([&] { return pusher.Unsent() == 4; }));
    // Gives the pusher time to be inside a push when Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * PUSH_LOOK_MS));
    constexpr int FINAL_TRY_MS = 500;
    const auto asked = std::chrono::steady_clock::now();
    // Run on a thread of its own, so that a Stop that hangs is noticed by the bounded wait below.
    std::future<void> stopped = std::async(std::launch::async, [&] { pusher.Stop(FINAL_TRY_MS); });
    const bool ended = stopped.wait_for(test::GENEROUS_WAIT) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - asked;
    // The server is woken before the result is checked. Otherwise a Stop that hangs would keep
    // stopped.wait(), and the future's destructor after it, waiting for good.
    ASSERT_TRUE(m_server.SignalAll(SIGCONT));
    stopped.wait();
    ASSERT_TRUE(ended) << "Stop waited on the stalled server";
    // The push under way waited out the final try's time, then gave up with its lines unsent
    // (the server, woken, may still store them: a later push counts them as already there).
    EXPECT_GE(took, std::chrono::milliseconds(FINAL_TRY_MS));
    EXPECT_EQ(pusher.Unsent(), 4);
}

TEST_F(PusherTest, AMissingTableIsToldOnceAsSchemaAndTheLinesStayUnsent) {
    // Init is left out on purpose here, so the connection succeeds and the table is what is
    // missing.
    BackgroundPusher pusher = MakePusher();
    pusher.Start();
    Append(1, 3);
    ASSERT_TRUE(Eventually([&] { return !Told().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * PUSH_RETRY_MS));
    // Zero leaves no time for a final try.
    pusher.Stop(0);
    ASSERT_EQ(Told().size(), 1u) << testing::PrintToString(Told());
    EXPECT_NE(Told()[0].find("(schema): this database has no records table"), std::string::npos)
        << Told()[0];
    EXPECT_EQ(pusher.Unsent(), 3);
}

}  // namespace
}  // namespace oskaren::records
