/*
 * Sends the lines built by the RunStartLine and LogLine family to one log file and remembers
 * whether that still works. Each logging method ends in AppendLines, and those whose line must
 * outlast a power cut go on to Sync. Both stop working for good after the first failure, which
 * m_failed keeps. Without an open log the methods report success, so a run with no log goes on.
 */
#include "line/record/record.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "line/record/record_files.h"

namespace oskaren::line {

bool Record::Open(const std::string& path, std::string* why) {
    m_path = path;
    platform::Fd log = OpenRecordFile(path, why);
    if (!log) {
        return false;
    }
    m_log = std::move(log);
    return true;
}

// The sink hears of one failure at most: once m_failed is set, AppendLines and Sync return before
// they can get here again.
void Record::Failed(int error) {
    m_problems("cannot write the log " + m_path + ": " + platform::ErrnoText(error));
    m_failed = true;
}

bool Record::AppendLines(const std::string& lines) {
    if (!m_log || m_failed) {
        return !m_failed;
    }
    // The run's first line mends a torn end an earlier writer left, so as not to be glued to it.
    const bool written =
        m_endMended ? AppendWhole(m_log.Get(), lines)
                    : AppendWholeMendingEnd(m_log.Get(), lines, [this](const TornEnd& torn) {
                          return TornLineNote(m_context, torn, std::chrono::system_clock::now());
                      });
    // Set after a failed append too, which does no harm, as m_failed then stops every later one.
    m_endMended = true;
    if (!written) {
        Failed(errno);
    }
    return !m_failed;
}

bool Record::Sync() {
    if (m_log && !m_failed && ::fdatasync(m_log.Get()) != 0) {
        Failed(errno);
    }
    return !m_failed;
}

bool Record::LogRunStart(const std::vector<NamedPort>& ports) {
    if (!m_log) {
        return true;
    }
    // Both the append and the flush must succeed; otherwise m_started stays false and LogRunEnd
    // writes nothing.
    m_started =
        AppendLines(RunStartLine(m_context, ports, std::chrono::system_clock::now()) + "\n") &&
        Sync();
    return m_started;
}

bool Record::LogRunEnd(const RunEnd& end) {
    if (!m_log || !m_started) {
        return !m_failed;
    }
    return AppendLines(RunEndLine(m_context, end, std::chrono::system_clock::now()) + "\n") &&
           Sync();
}

bool Record::Log(const char* operation, const std::vector<PortResult>& results) {
    // Joined first and appended once, so the results of one call get into the file together or not
    // at all.
    std::string lines;
    for (const PortResult& result : results) {
        lines += LogLine(operation, result, m_context) + "\n";
    }
    return AppendLines(lines);
}

bool Record::LogUnit(const char* operation, const PortResult& result, const UnitRecord& unit,
                     std::string* text) {
    std::string line = LogLine(operation, result, m_context, &unit);
    // On the disk before the unit's verdict is shown: a power cut then loses at most the unit
    // in progress, and no unit is shown passed that the record lacks.
    const bool logged = !m_log || (AppendLines(line + "\n") && Sync());
    if (text != nullptr) {
        *text = std::move(line);
    }
    return logged;
}

bool Record::LogNote(const StationNote& note) {
    if (!m_log) {
        return true;
    }
    return AppendLines(StationNoteLine(m_context, note, std::chrono::system_clock::now()) + "\n") &&
           Sync();
}

bool Record::LogRefusedFile(const char* operation, const FileProblem& problem) {
    return AppendLines(
        RefusedFileLogLine(operation, problem, m_context, std::chrono::system_clock::now()) + "\n");
}

}  // namespace oskaren::line
