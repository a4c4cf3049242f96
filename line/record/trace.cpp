/*
 * Turns each exchange on a port into one JSON line and appends it to a file or a given descriptor.
 * Open or UseDescriptor sets m_fd, which decides whether LogRunStart and For do anything at all.
 * For hands out an observer that builds its line with TraceLine and writes it through Put. One
 * mutex covers the writing and m_failed, which stays set once a line is lost.
 */
#include "line/record/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>

#include "line/record/record_files.h"
#include "line/record/record_line.h"
#include "link/hex_bytes.h"

namespace oskaren::line {
namespace {

const char* ReplyName(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::None:
            return "whole";
        case ReplyFault::NoReply:
            return "none";
        case ReplyFault::ShortReply:
            return "short";
        case ReplyFault::LongReply:
            return "long";
        case ReplyFault::WrongValue:
            break;
    }
    return "wrong-value";
}

}  // namespace

std::string TraceLine(const NamedPort& port, const ExchangeRecord& record, const char* reason,
                      std::chrono::system_clock::time_point when, double sinceStartMs) {
    nlohmann::ordered_json line;
    line["time"] = UtcTime(when);
    // Keeps three decimals: 12.34567 becomes 12.346.
    line["sinceStartMs"] = std::round(sinceStartMs * 1000.0) / 1000.0;
    line["port"] = port.name;
    line["device"] = TextOrNull(port.device);
    line["exchange"] = ExchangeName(record.kind);
    line["purgedBefore"] = HexBytesText(record.purgedBefore);
    line["request"] = HexBytesText(record.request);
    line["sent"] = record.sent;
    line["waitMs"] = record.waitMs;
    line["taken"] = HexBytesText(record.taken);
    line["lateBytes"] = record.lateBytes;
    line["extraBytes"] = record.extraBytes;
    line["verdict"] = record.succeeded ? "ok" : "failed";
    line["reason"] = reason != nullptr ? nlohmann::ordered_json(reason) : nullptr;
    line["reply"] = ReplyName(record.fault);
    // Both fields below are null unless a failed exchange had a settle time, which tells no
    // settling from settling that discarded nothing.
    const bool settled = !record.succeeded && record.settleMs > 0;
    line["settleMs"] = settled ? nlohmann::ordered_json(record.settleMs) : nullptr;
    line["discarded"] = settled ? nlohmann::ordered_json(HexBytesText(record.discarded)) : nullptr;
    return JsonText(line);
}

bool Trace::Open(const std::string& path, std::string* why) {
    m_path = path;
    m_file = OpenRecordFile(path, why);
    if (!m_file) {
        return false;
    }
    m_fd = m_file.Get();
    return true;
}

void Trace::UseDescriptor(int fd, const std::string& name) {
    m_path = name;
    m_fd = fd;
}

// A torn line is cut back only in a file of the trace's own: a descriptor given (standard error)
// may be anything.
bool Trace::Put(const std::string& text) {
    return m_file ? AppendWhole(m_fd, text) : WriteWhole(m_fd, text);
}

bool Trace::LogRunStart(const std::string& line) {
    if (!IsOpen()) {
        return true;
    }
    std::lock_guard lock(m_mutex);
    if (!Put(line + "\n") && !m_failed) {
        m_problems("cannot write the trace " + m_path + ": " + platform::ErrnoText(errno));
        m_failed = true;
    }
    return !m_failed;
}

ReasonedExchangeObserver Trace::For(const NamedPort& port) {
    if (!IsOpen()) {
        return {};
    }
    // The observer copies port but keeps a pointer to this trace, so the trace must outlive it.
    return [this, port](const ExchangeRecord& record, const char* reason) {
        const auto now = std::chrono::steady_clock::now();
        const std::string line =
            TraceLine(port, record, reason, std::chrono::system_clock::now(),
                      std::chrono::duration<double, std::milli>(now - m_started).count()) +
            "\n";
        // The line is built before the lock is taken, so lines from different threads may stand
        // slightly out of time order.
        std::lock_guard lock(m_mutex);
        // Later lines are still tried after a failure; only the telling stops. m_problems runs
        // under the lock, so the sink must not call back into Written or LogRunStart.
        if (!Put(line) && !m_failed) {
            m_problems("cannot write the trace " + m_path + ": " + platform::ErrnoText(errno));
            m_failed = true;
        }
    };
}

bool Trace::Written() const {
    std::lock_guard lock(m_mutex);
    return !m_failed;
}

}  // namespace oskaren::line
