#pragma once

// The station's background pusher: a thread that sends the record file's unsent lines to the
// database while the station works. The record file stays the gate: a line waits there until
// the database has it, so nothing is lost while the database is away. The station never waits
// for it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace oskaren::records {

class Database;

// How often the thread looks for new lines, and waits before it tries a database again that
// failed.
inline constexpr int PUSH_LOOK_MS = 200;
inline constexpr int PUSH_RETRY_MS = 1000;
// The most lines one pass sends (about a second's work), so that a long run's backlog never keeps
// the station's end waiting for more than one pass.
inline constexpr std::size_t PUSH_PASS_LINES = 20000;

class BackgroundPusher {
public:
    // problems hears a failure's reason once ("refused: ..."), not again until it changes or
    // a push has succeeded in between.
    BackgroundPusher(std::string recordPath, std::string url,
                     std::function<void(const std::string& text)> problems);
    ~BackgroundPusher();
    BackgroundPusher(const BackgroundPusher&) = delete;
    BackgroundPusher& operator=(const BackgroundPusher&) = delete;

    // Sends the lines written from now on: what the file holds already is left to records push.
    void Start();
    // Makes one last try for what is unsent, bounded by finalTryMs, and ends the thread. A push
    // under way when it is called has the same bound: a server that stalls ends it.
    void Stop(int finalTryMs = 3000);

    // The whole lines of the record file that are not yet known to be in the database.
    std::int64_t Unsent() const;

private:
    void Loop();
    // One pass: the file's lines from the confirmed offset to the database. False when the
    // database failed.
    bool PushOnce(int connectTimeoutSeconds);
    void Tell(const std::string& reason, const std::string& text);

    const std::string m_recordPath;
    const std::string m_url;
    const std::function<void(const std::string&)> m_problems;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    int m_finalTryMs = 0;
    std::uintmax_t m_offset = 0;  // the bytes of the file the database has
    std::int64_t m_unsent = 0;
    std::string m_toldReason;
    // When the database's statements give up: never, until Stop (steady clock's count).
    std::atomic<std::int64_t> m_deadline{INT64_MAX};
    std::unique_ptr<Database> m_database;  // kept between passes; dropped when it fails
    std::thread m_thread;
};

}  // namespace oskaren::records
