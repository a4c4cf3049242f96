#pragma once

// --trace: one JSON line per exchange and port, byte by byte, for field service.

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>

#include "link/exchange_record.h"
#include "platform/serial/small_files.h"
#include "tools/oskarenctl/port_jobs.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/report.h"

namespace oskaren::ctl {

// One line of the trace: what one exchange on port did on the line, the port's reason to fail
// from it (ExchangeReason; null for none), when (wall clock, and ms since the run started); no
// trailing newline.
std::string TraceLine(const NamedPort& port, const ExchangeRecord& record, const char* reason,
                      std::chrono::system_clock::time_point when, double sinceStartMs);

class Trace {
public:
    // Complaints go through report.
    explicit Trace(const Report& report) : m_report(report) {}

    // Opens the trace for appending ("-": standard error); false when it cannot be, reported as
    // a run stopped before any port.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    bool OnStandardError() const { return m_fd == STDERR_FILENO; }
    // What writes port's exchanges into the trace, from any thread; empty when it is not open.
    ReasonedExchangeObserver For(const NamedPort& port);
    // False once a line could not be written (complained about once).
    bool Written() const;

private:
    const Report& m_report;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::string m_path;
    platform::Fd m_file;  // empty for standard error
    int m_fd = -1;
    mutable std::mutex m_mutex;
    bool m_failed = false;
};

}  // namespace oskaren::ctl
