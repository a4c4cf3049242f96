#include "records/database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace oskaren::records {
namespace {

// Every step from an empty database to each version, in order: step N makes version N+1.
// All run in one transaction, so a migration is done whole or not at all.
constexpr const char* MIGRATIONS[] = {
    // The key columns are taken from the line itself, which is kept whole as jsonb.
    "CREATE TABLE oskaren_record_lines ("
    " run_id text NOT NULL,"
    " port text NOT NULL,"
    " unit_number integer NOT NULL,"
    " operation text NOT NULL,"
    " start_at timestamptz,"
    " line_sha256 text NOT NULL,"
    " line jsonb NOT NULL,"
    " pushed_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (run_id, port, unit_number, operation));"
    "CREATE INDEX oskaren_record_lines_start ON oskaren_record_lines (start_at);",
};
static_assert(std::size(MIGRATIONS) == SCHEMA_VERSION);

constexpr const char* SCHEMA_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS oskaren_records_schema ("
    " version integer NOT NULL,"
    " migrated_at timestamptz NOT NULL DEFAULT now())";
// Two inits at once take turns.
constexpr const char* INIT_LOCK_SQL = "SELECT pg_advisory_xact_lock(hashtext('oskaren_records'))";
constexpr const char* VERSION_SQL = "SELECT coalesce(max(version), 0) FROM oskaren_records_schema";

// One statement is one transaction: the batch is stored whole or not at all. The lines come as
// one text, a line per line break (JSON lines hold none); the key is taken from each line as the
// tool takes it (KeyOfRecord), and a key already holding another line is named, not overwritten.
// The stored line is compared after the INSERT has met it: a line another push committed while this
// one waited on its key is not in the statement's snapshot, but the conflict's update sees it (the
// update writes back what is there, xmax tells it from a row just inserted).
constexpr const char* PUSH_SQL =
    "WITH input AS ("
    "  SELECT t AS text, t::jsonb AS line FROM unnest(string_to_array($1, E'\\n')) AS t),"
    " keyed AS ("
    "  SELECT line->>'runId' AS run_id, coalesce(line->>'port', '') AS port,"
    "   coalesce((line->>'unitNumber')::integer, 0) AS unit_number,"
    "   coalesce(line->>'operation', line->>'kind') || coalesce('#' || (line->>'noteNumber'), '')"
    "    AS operation,"
    "   (line->>'start')::timestamptz AS start_at,"
    "   encode(sha256(convert_to(text, 'UTF8')), 'hex') AS line_sha256, line"
    "  FROM input),"
    " met AS ("
    "  INSERT INTO oskaren_record_lines"
    "   (run_id, port, unit_number, operation, start_at, line_sha256, line)"
    "  SELECT * FROM keyed ON CONFLICT (run_id, port, unit_number, operation)"
    "  DO UPDATE SET line_sha256 = oskaren_record_lines.line_sha256"
    "  RETURNING run_id, port, unit_number, operation, xmax <> 0 AS was_there, line_sha256)"
    " SELECT (SELECT count(*) FROM met WHERE NOT was_there),"
    "  coalesce((SELECT json_agg(json_build_array(k.run_id, k.port, k.unit_number, k.operation))"
    "   FROM keyed k JOIN met m USING (run_id, port, unit_number, operation)"
    "   WHERE m.was_there AND m.line_sha256 <> k.line_sha256), '[]')";

// The station's unit attempts; $1 and $2 bound the start in milliseconds since 1970, $3 is a
// tag's key. Each field is taken as AttemptOfLine takes it from a file.
constexpr const char* ATTEMPTS_SQL_HEAD =
    "SELECT line->>'runId', unit_number, coalesce(line->>'unitId', ''), line->>'start',"
    " line->>'result' = 'ok', coalesce(nullif(line->>'reason', ''), line->>'result', ''),"
    " coalesce(line->>'durationMs', '0'), ";
constexpr const char* ATTEMPTS_SQL_TAIL =
    " FROM oskaren_record_lines"
    " WHERE unit_number > 0 AND line->>'command' = 'station' AND operation = 'write'"
    "  AND NOT line ? 'kind'"
    "  AND ($1::bigint IS NULL OR start_at >= timestamptz 'epoch' + $1::bigint * interval '1 ms')"
    "  AND ($2::bigint IS NULL OR start_at < timestamptz 'epoch' + $2::bigint * interval '1 ms')";

const char* GroupSql(GroupBy by) {
    switch (by) {
        case GroupBy::Day:
            return "substr(line->>'start', 1, 10)";
        case GroupBy::Station:
            return "coalesce(nullif(line->'tags'->>'station', ''), line->>'host', '')";
        case GroupBy::Operator:
            return "coalesce(line->'tags'->>'operator', '')";
        case GroupBy::Port:
            return "port";
        case GroupBy::Tag:
            return "coalesce(line->'tags'->>$3::text, '')";
        case GroupBy::All:
            break;
    }
    return "''";
}

std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

struct Result {
    PGresult* result;
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Ok() const {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    std::string State() const {
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        return state != nullptr ? state : "";
    }
};

constexpr const char* UNDEFINED_TABLE = "42P01";
// A value the server cannot take (class 22), or one nested past its stack (54001): the lines'
// fault, which no retry mends.
bool IsDataState(const std::string& state) {
    return state.starts_with("22") || state == "54001";
}

}  // namespace

const char* FailureWord(DatabaseFailure failure) {
    switch (failure) {
        case DatabaseFailure::Url:
            return "url";
        case DatabaseFailure::Refused:
            return "refused";
        case DatabaseFailure::Authentication:
            return "authentication";
        case DatabaseFailure::Schema:
            return "schema";
        case DatabaseFailure::Data:
            return "data";
        case DatabaseFailure::Statement:
            break;
    }
    return "database";
}

std::optional<std::string> UrlProblem(const std::string& url) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://")) {
        return "\"" + url + "\" is not a PostgreSQL connection URI (postgresql://HOST/DATABASE)";
    }
    char* why = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &why);
    if (options == nullptr) {
        std::string text = why != nullptr ? OneLine(why) : "out of memory";
        PQfreemem(why);
        return "the URI " + url + " cannot be read: " + text;
    }
    bool password = false;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
            option->val[0] != '\0') {
            password = true;
        }
    }
    PQconninfoFree(options);
    if (password) {
        return "the URI carries a password, which every user sees in the process list: put it in "
               "~/.pgpass or PGPASSWORD instead";
    }
    return std::nullopt;
}

struct Database::Connection {
    PGconn* conn = nullptr;
    std::function<Deadline()> deadline = [] { return Deadline::max(); };
    // The server gave no answer by the deadline: the connection is in the middle of a statement
    // and is of no more use.
    bool stalled = false;
    ~Connection() { PQfinish(conn); }

    // Waits for the socket to be ready for events, in slices, so that a deadline moved meanwhile
    // counts; false once the deadline has passed.
    bool WaitFor(short events) {
        for (;;) {
            const auto left = deadline() - Deadline::clock::now();
            if (left <= Deadline::duration::zero()) {
                return false;
            }
            const auto slice = std::min<std::chrono::milliseconds::rep>(
                100, std::chrono::ceil<std::chrono::milliseconds>(left).count());
            pollfd socket = {PQsocket(conn), events, 0};
            const int ready = ::poll(&socket, 1, static_cast<int>(slice));
            if (ready != 0) {
                return true;  // ready, or a failure that libpq's next call tells
            }
        }
    }

    // Runs one statement like PQexecParams, but never past the deadline: a server that stalls
    // (stopped, or its machine gone without a word) would otherwise hold the caller for ever.
    PGresult* Exec(const char* sql, int paramCount, const char* const* params) {
        if (stalled || PQsetnonblocking(conn, 1) != 0 ||
            PQsendQueryParams(conn, sql, paramCount, nullptr, params, nullptr, nullptr, 0) == 0) {
            return nullptr;
        }
        int flushed = 0;
        while ((flushed = PQflush(conn)) == 1) {
            if (!WaitFor(POLLIN | POLLOUT) || PQconsumeInput(conn) == 0) {
                return Stalled();
            }
        }
        while (flushed == 0 && PQisBusy(conn) != 0) {
            if (!WaitFor(POLLIN)) {
                return Stalled();
            }
            if (PQconsumeInput(conn) == 0) {
                break;
            }
        }
        PGresult* last = nullptr;
        while (PGresult* next = PQgetResult(conn)) {
            PQclear(last);
            last = next;
        }
        PQsetnonblocking(conn, 0);
        return last;
    }

    PGresult* Stalled() {
        stalled = true;
        return nullptr;
    }

    DatabaseError Error(const Result& result) const {
        if (stalled) {
            return {DatabaseFailure::Refused, "the server gave no answer in the time left"};
        }
        const std::string state = result.State();
        const std::string message = OneLine(
            result.result != nullptr ? PQresultErrorMessage(result.result) : PQerrorMessage(conn));
        // No SQLSTATE: the server never answered, the connection broke on the way.
        if (PQstatus(conn) != CONNECTION_OK || state.empty()) {
            return {DatabaseFailure::Refused, "the connection was lost: " + message};
        }
        if (state == UNDEFINED_TABLE) {
            return {DatabaseFailure::Schema,
                    "this database has no records table: run oskarenctl records init first"};
        }
        if (IsDataState(state)) {
            return {DatabaseFailure::Data, message};
        }
        return {DatabaseFailure::Statement, message};
    }
};

Database::Database(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

std::optional<Database> Database::Connect(const std::string& url, DatabaseError* error,
                                          int connectTimeoutSeconds) {
    if (const std::optional<std::string> problem = UrlProblem(url)) {
        *error = {DatabaseFailure::Url, *problem};
        return std::nullopt;
    }
    // The URI's own settings override the defaults before it.
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    const char* const keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* const values[] = {timeout.c_str(), "oskarenctl", url.c_str(), nullptr};
    auto connection = std::make_unique<Connection>();
    connection->conn = PQconnectdbParams(keys, values, 1);
    if (connection->conn == nullptr) {
        *error = {DatabaseFailure::Refused, "out of memory"};
        return std::nullopt;
    }
    if (PQstatus(connection->conn) != CONNECTION_OK) {
        // The server asked for a password and turned the login down: wrong or missing. Its
        // own words follow, in case the password was fine and the database was not.
        const bool login = PQconnectionNeedsPassword(connection->conn) != 0 ||
                           PQconnectionUsedPassword(connection->conn) != 0;
        *error = {login ? DatabaseFailure::Authentication : DatabaseFailure::Refused,
                  OneLine(PQerrorMessage(connection->conn))};
        return std::nullopt;
    }
    // The server's notices (a shutdown's warning among them) are not this layer's to print.
    PQsetNoticeProcessor(
        connection->conn, [](void*, const char*) {}, nullptr);
    return Database(std::move(connection));
}

void Database::SetDeadline(std::function<Deadline()> deadline) {
    m_connection->deadline = std::move(deadline);
}

std::optional<int> Database::Init(DatabaseError* error) {
    PGconn* conn = m_connection->conn;
    Result begin(PQexec(conn, "BEGIN"));
    if (!begin.Ok()) {
        *error = m_connection->Error(begin);
        return std::nullopt;
    }
    const auto fail = [&](const Result& result) {
        *error = m_connection->Error(result);
        Result rollback(PQexec(conn, "ROLLBACK"));
        return std::nullopt;
    };
    Result lock(PQexec(conn, INIT_LOCK_SQL));
    if (!lock.Ok()) {
        return fail(lock);
    }
    Result table(PQexec(conn, SCHEMA_TABLE_SQL));
    if (!table.Ok()) {
        return fail(table);
    }
    Result version(PQexec(conn, VERSION_SQL));
    if (!version.Ok()) {
        return fail(version);
    }
    const int found = std::atoi(PQgetvalue(version.result, 0, 0));
    if (found > SCHEMA_VERSION) {
        Result rollback(PQexec(conn, "ROLLBACK"));
        *error = {DatabaseFailure::Schema,
                  "the records table is of schema version " + std::to_string(found) +
                      ", newer than this oskarenctl's " + std::to_string(SCHEMA_VERSION) +
                      ": use a newer oskarenctl"};
        return std::nullopt;
    }
    for (int step = found; step < SCHEMA_VERSION; ++step) {
        Result migrated(PQexec(conn, MIGRATIONS[step]));
        if (!migrated.Ok()) {
            return fail(migrated);
        }
        const std::string next = std::to_string(step + 1);
        const char* const params[] = {next.c_str()};
        Result noted(PQexecParams(conn, "INSERT INTO oskaren_records_schema (version) VALUES ($1)",
                                  1, nullptr, params, nullptr, nullptr, 0));
        if (!noted.Ok()) {
            return fail(noted);
        }
    }
    Result commit(PQexec(conn, "COMMIT"));
    if (!commit.Ok()) {
        return fail(commit);
    }
    return SCHEMA_VERSION;
}

bool Database::CheckSchema(DatabaseError* error) {
    Result version(m_connection->Exec(VERSION_SQL, 0, nullptr));
    if (!version.Ok()) {
        *error = m_connection->Error(version);
        return false;
    }
    const int found = std::atoi(PQgetvalue(version.result, 0, 0));
    if (found == SCHEMA_VERSION) {
        return true;
    }
    *error = {DatabaseFailure::Schema,
              found > SCHEMA_VERSION
                  ? "the records table is of schema version " + std::to_string(found) +
                        ", newer than this oskarenctl's " + std::to_string(SCHEMA_VERSION) +
                        ": use a newer oskarenctl"
                  : "the records table is of schema version " + std::to_string(found) +
                        ": run oskarenctl records init to migrate it"};
    return false;
}

bool Database::Push(const std::vector<RecordFileLine>& lines, PushCounts* counts,
                    DatabaseError* error) {
    // Two different lines under one key within what is pushed: the first is stored, the second
    // named, as against a line stored before.
    std::map<RecordKey, const std::string*> seen;
    std::vector<const RecordFileLine*> unique;
    unique.reserve(lines.size());
    for (const RecordFileLine& line : lines) {
        const auto [it, added] = seen.emplace(line.key, &line.text);
        if (added) {
            unique.push_back(&line);
        } else if (*it->second != line.text) {
            counts->conflicts.push_back(line.key);
        } else {
            ++counts->alreadyThere;
        }
    }
    for (std::size_t from = 0; from < unique.size(); from += PUSH_BATCH_LINES) {
        const std::size_t to = std::min(unique.size(), from + PUSH_BATCH_LINES);
        std::string batch;
        for (std::size_t i = from; i < to; ++i) {
            batch += unique[i]->text;
            if (i + 1 < to) {
                batch += '\n';
            }
        }
        const char* const params[] = {batch.c_str()};
        Result pushed(m_connection->Exec(PUSH_SQL, 1, params));
        if (!pushed.Ok()) {
            *error = m_connection->Error(pushed);
            return false;
        }
        const std::size_t stored = std::strtoull(PQgetvalue(pushed.result, 0, 0), nullptr, 10);
        const nlohmann::json conflicts =
            nlohmann::json::parse(PQgetvalue(pushed.result, 0, 1), nullptr, false);
        std::size_t conflicted = 0;
        if (conflicts.is_array()) {
            for (const nlohmann::json& key : conflicts) {
                counts->conflicts.push_back({key[0].get<std::string>(), key[1].get<std::string>(),
                                             key[2].get<std::int64_t>(),
                                             key[3].get<std::string>()});
                ++conflicted;
            }
        }
        counts->stored += stored;
        counts->alreadyThere += (to - from) - stored - conflicted;
    }
    return true;
}

bool Database::TallyAttempts(const ReportQuery& query, ReportTally* tally, DatabaseError* error) {
    const std::string sql =
        std::string(ATTEMPTS_SQL_HEAD) + GroupSql(query.grouping.by) + ATTEMPTS_SQL_TAIL;
    const std::string since = query.sinceMs ? std::to_string(*query.sinceMs) : "";
    const std::string until = query.untilMs ? std::to_string(*query.untilMs) : "";
    const char* const params[] = {query.sinceMs ? since.c_str() : nullptr,
                                  query.untilMs ? until.c_str() : nullptr,
                                  query.grouping.tagKey.c_str()};
    // A tag's key is the third parameter, which only a grouping by tag uses.
    const int paramCount = query.grouping.by == GroupBy::Tag ? 3 : 2;
    PGconn* const conn = m_connection->conn;
    if (PQsendQueryParams(conn, sql.c_str(), paramCount, nullptr, params, nullptr, nullptr, 0) ==
        0) {
        *error = {DatabaseFailure::Refused, OneLine(PQerrorMessage(conn))};
        return false;
    }
    // A row at a time: the client holds one row, not the whole window's.
    PQsetSingleRowMode(conn);
    bool failed = false;
    for (;;) {
        Result rows(PQgetResult(conn));
        if (rows.result == nullptr) {
            break;
        }
        const ExecStatusType status = PQresultStatus(rows.result);
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            // The results after a failure are read to their end, and the first failure told.
            if (!failed) {
                *error = m_connection->Error(rows);
                failed = true;
            }
            continue;
        }
        for (int row = 0; row < PQntuples(rows.result); ++row) {
            const auto field = [&](int column) {
                return std::string(PQgetvalue(rows.result, row, column));
            };
            Attempt attempt;
            attempt.runId = field(0);
            attempt.unitNumber = std::strtoll(PQgetvalue(rows.result, row, 1), nullptr, 10);
            const std::string unitId = field(2);
            attempt.unit =
                unitId.empty() ? "#" + std::to_string(attempt.unitNumber) : "id:" + unitId;
            const std::string start = field(3);
            attempt.startMs = TimeOf(start).value_or(0);
            attempt.day = start.substr(0, 10);
            attempt.passed = field(4) == "t";
            if (!attempt.passed) {
                attempt.reason = field(5);
            }
            attempt.durationMs = std::strtod(PQgetvalue(rows.result, row, 6), nullptr);
            attempt.group = field(7);
            tally->Add(attempt);
        }
    }
    return !failed;
}

}  // namespace oskaren::records
