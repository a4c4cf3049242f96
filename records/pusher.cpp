/*
 * Sends a record file's new lines to the database from a thread of its own. Start notes where the
 * file's whole lines end and runs Loop, which calls PushOnce until Stop sets m_stop. A pass reads
 * from m_offset, connects if there is no connection, pushes, and moves m_offset on only once the
 * push has succeeded. m_mutex guards what the caller's thread shares, and m_deadline is atomic
 * because a push under way reads it; m_database and m_toldReason are used by the pusher's thread
 * alone and take no lock.
 */
#include "records/pusher.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "records/database.h"
#include "records/record_file.h"

namespace oskaren::records {

BackgroundPusher::BackgroundPusher(std::string recordPath, std::string url,
                                   std::function<void(const std::string&)> problems)
    : m_recordPath(std::move(recordPath)), m_url(std::move(url)), m_problems(std::move(problems)) {}

BackgroundPusher::~BackgroundPusher() {
    // A bound of zero skips the final try; after an earlier Stop the thread is joined already and
    // nothing more happens.
    Stop(0);
}

void BackgroundPusher::Start() {
    // The run sends its own lines; an earlier run's that are still unsent are left to
    // records push, so that a pass never reads a record's whole history.
    m_offset = WholeLinesEnd(m_recordPath);
    m_thread = std::thread([this] { Loop(); });
}

void BackgroundPusher::Stop(int finalTryMs) {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_finalTryMs = finalTryMs;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(finalTryMs);
    m_deadline = deadline.time_since_epoch().count();
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::int64_t BackgroundPusher::Unsent() const {
    std::lock_guard lock(m_mutex);
    return m_unsent;
}

void BackgroundPusher::Tell(const std::string& reason, const std::string& text) {
    {
        // Once the station ends, its totals tell what is unsent; a push that Stop's bound cut
        // short is no news.
        std::lock_guard lock(m_mutex);
        if (m_stop && reason == FailureWord(DatabaseFailure::Refused)) {
            return;
        }
    }
    if (reason == m_toldReason) {
        return;
    }
    m_toldReason = reason;
    // m_problems runs on the pusher's thread with m_mutex free, so it may call Unsent, but not
    // Stop, which would join the thread it runs on.
    m_problems("cannot push the record to the database (" + reason + "): " + text +
               "; its lines wait in " + m_recordPath);
}

bool BackgroundPusher::PushOnce(int connectTimeoutSeconds) {
    std::uintmax_t offset = 0;
    {
        std::lock_guard lock(m_mutex);
        offset = m_offset;
    }
    const RecordFileRead read = ReadRecordFile(m_recordPath, offset, PUSH_PASS_LINES);
    {
        std::lock_guard lock(m_mutex);
        m_unsent = static_cast<std::int64_t>(read.lines.size() + read.linesLeft);
    }
    if (!read.problem.empty() && read.lines.empty()) {
        // A line that is not a record line stops the push there; the lines before it went.
        Tell("file", m_recordPath + ": " + read.problem);
        return false;
    }
    if (read.lines.empty()) {
        return true;
    }
    DatabaseError error;
    if (!m_database) {
        std::optional<Database> database = Database::Connect(m_url, &error, connectTimeoutSeconds);
        if (database) {
            // Set before CheckSchema, so that its wait is bounded too. The lambda keeps this,
            // which owns m_database and so outlives it.
            database->SetDeadline([this] {
                return Database::Deadline(Database::Deadline::duration(m_deadline.load()));
            });
        }
        if (!database || !database->CheckSchema(&error)) {
            Tell(FailureWord(error.failure), error.message);
            return false;
        }
        m_database = std::make_unique<Database>(std::move(*database));
    }
    PushCounts counts;
    if (!m_database->Push(read.lines, &counts, &error)) {
        // Batches stored before the failure are sent again, since m_offset has not moved; the
        // database then counts them as already there.
        m_database.reset();
        Tell(FailureWord(error.failure), error.message);
        return false;
    }
    if (!counts.conflicts.empty()) {
        Tell("conflict", std::to_string(counts.conflicts.size()) +
                             " lines whose key holds another line in the database (run " +
                             counts.conflicts.front().runId + ", port " +
                             counts.conflicts.front().port + ")");
    } else {
        m_toldReason.clear();
    }
    std::lock_guard lock(m_mutex);
    m_offset = offset + read.wholeBytes;
    m_unsent = static_cast<std::int64_t>(read.linesLeft);
    // When a refused line follows the ones just sent, false brings the longer wait; the next pass
    // finds nothing before that line and tells the problem.
    return read.problem.empty();
}

void BackgroundPusher::Loop() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextTry = Clock::now();
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // After a success nextTry has passed, so the wait is PUSH_LOOK_MS (200 ms); after a
            // failure it is about 1000 ms. Stop ends either at once.
            m_wake.wait_until(
                lock, std::max(nextTry, Clock::now() + std::chrono::milliseconds(PUSH_LOOK_MS)),
                [this] { return m_stop; });
            if (m_stop) {
                break;
            }
        }
        const bool pushed = PushOnce(5);
        nextTry = Clock::now() + std::chrono::milliseconds(pushed ? 0 : PUSH_RETRY_MS);
    }
    int finalTryMs = 0;
    {
        std::lock_guard lock(m_mutex);
        finalTryMs = m_finalTryMs;
    }
    // A push that the deadline ended has used the final try's time already.
    const auto left = Database::Deadline(Database::Deadline::duration(m_deadline.load())) -
                      std::chrono::steady_clock::now();
    if (finalTryMs > 0 && left > std::chrono::milliseconds::zero()) {
        // Whole seconds, at least one: 3000 gives 3, while 500 divides to 0 and becomes 1.
        PushOnce(std::max(1, finalTryMs / 1000));
    }
}

}  // namespace oskaren::records
