#pragma once

// --trace: one JSON line per exchange and port, byte by byte, for field service.

#include <chrono>
#include <mutex>
#include <string>

#include "line/ports/port_jobs.h"
#include "line/ports/port_lookup.h"
#include "line/record/record.h"
#include "link/exchange_record.h"
#include "platform/serial/small_files.h"

namespace oskaren::line {

// One line of the trace: what one exchange on port did on the line, the port's reason to fail
// from it (ExchangeReason; null for none), when (wall clock, and ms since the run started); no
// trailing newline.
std::string TraceLine(const NamedPort& port, const ExchangeRecord& record, const char* reason,
                      std::chrono::system_clock::time_point when, double sinceStartMs);

class Trace {
public:
    // A line that cannot be written is told to problems, once.
    explicit Trace(ProblemSink problems) : m_problems(std::move(problems)) {}

    // Opens the trace for appending; false (and why set) when it cannot be.
    bool Open(const std::string& path, std::string* why);
    // Writes the trace to fd, which stays its owner's, under the name name.
    void UseDescriptor(int fd, const std::string& name);
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // Writes the trace's first line (the run-start line of the record, which names the run) at
    // once: the proof, before any port is touched, that the trace takes lines. False (and
    // told) when it does not.
    bool LogRunStart(const std::string& line);
    // What writes port's exchanges into the trace, from any thread; empty when it is not open.
    ReasonedExchangeObserver For(const NamedPort& port);
    // False once a line could not be written (complained about once).
    bool Written() const;

private:
    bool Put(const std::string& text);

    ProblemSink m_problems;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::string m_path;
    platform::Fd m_file;  // empty for a descriptor given
    int m_fd = -1;
    mutable std::mutex m_mutex;
    bool m_failed = false;
};

}  // namespace oskaren::line
