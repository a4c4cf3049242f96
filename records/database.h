#pragma once

// The production record's table in PostgreSQL, through libpq: a connection URI checked before
// use, the versioned table created or migrated, lines pushed in batches inside transactions
// (a line already stored under its key is stored once), and the report's facts read back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/record_file.h"
#include "records/report.h"

namespace oskaren::records {

// The version of the table this tool creates and reads.
inline constexpr int SCHEMA_VERSION = 1;
// Lines per transaction of a push.
inline constexpr std::size_t PUSH_BATCH_LINES = 2000;

// Why the database did not do what was asked, as a script tells them apart.
enum class DatabaseFailure {
    Url,             // the URI is not one, or it carries a password
    Refused,         // the server was not reached: refused, no such host or socket, time-out
    Authentication,  // the server turned the login down: password, no entry for the user
    Schema,          // no table yet (records init), or one of a newer version than this tool's
    Statement,       // reached and logged in, but the work failed (no such database, rights)
    Data,            // the server refused what the lines hold: they stay refused however often
};

// "refused", "authentication", "schema", ...: the reason's word.
const char* FailureWord(DatabaseFailure failure);

struct DatabaseError {
    DatabaseFailure failure = DatabaseFailure::Statement;
    std::string message;  // one line for people
};

// Nothing when url is a PostgreSQL connection URI (postgresql://...) without a password, else
// why not. A password on the command line is seen by every user in the process list, so it comes
// from ~/.pgpass or PGPASSWORD instead.
std::optional<std::string> UrlProblem(const std::string& url);

struct PushCounts {
    std::size_t stored = 0;        // new lines
    std::size_t alreadyThere = 0;  // the same line was stored before
    // Lines whose key holds another line: kept out, named by their keys.
    std::vector<RecordKey> conflicts;
};

class Database {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;

    // Connects to url (checked by UrlProblem); nothing (and why) when it cannot.
    static std::optional<Database> Connect(const std::string& url, DatabaseError* error,
                                           int connectTimeoutSeconds = 5);

    // When CheckSchema and Push give up on a server that does not answer (a failure told as
    // refused, after which the connection is of no use): asked again while they wait, so that
    // another thread may bring it nearer. None until set.
    void SetDeadline(std::function<Deadline()> deadline);

    // Creates the table and its indexes, or migrates an older version; refuses a newer one. Its
    // version afterwards, or nothing (and why).
    std::optional<int> Init(DatabaseError* error);
    // Whether the table is there at this tool's version; false (and why) when not.
    bool CheckSchema(DatabaseError* error);

    // Stores lines, each batch in one transaction; false (and why) when a batch failed, which
    // then stored nothing. counts holds what the batches before it did.
    bool Push(const std::vector<RecordFileLine>& lines, PushCounts* counts, DatabaseError* error);

    // Adds the station's unit attempts within the window, grouped as the query asks, to tally as
    // the rows come, one at a time; false (and why) when the query failed.
    bool TallyAttempts(const ReportQuery& query, ReportTally* tally, DatabaseError* error);

private:
    struct Connection;
    explicit Database(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
};

}  // namespace oskaren::records
