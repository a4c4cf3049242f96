#pragma once

// The production record of one invocation: its lines appended to the --log file, a whole line
// or none, and a station's unit flushed to the disk before the next.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "line/record/record_line.h"
#include "platform/serial/small_files.h"

namespace oskaren::line {

// Told, once, why the record or the trace could not be written.
using ProblemSink = std::function<void(const std::string& text)>;

class Record {
public:
    explicit Record(ProblemSink problems) : m_problems(std::move(problems)) {}

    // Opens the record for appending; false (and why set) when it cannot be. It must be a
    // regular file, reached without following a link at its own name (one planted in a shared
    // folder would lead the record into another user's file); a device such as /dev/full would
    // only be found unwritable after the gateways were changed.
    bool Open(const std::string& path, std::string* why);
    bool IsOpen() const { return static_cast<bool>(m_log); }

    void SetContext(RecordContext context) { m_context = std::move(context); }
    RecordContext& Context() { return m_context; }

    // The run's first line, flushed to the disk: the proof, before any port is touched, that
    // the record takes lines. False (and told) when it does not.
    bool LogRunStart(const std::vector<NamedPort>& ports);
    // The run's last line, flushed to the disk.
    bool LogRunEnd(const RunEnd& end);
    // Whether the run-start line was written, so that a run-end line belongs.
    bool Started() const { return m_started; }

    // Appends one line per result; false once the record cannot be written.
    bool Log(const char* operation, const std::vector<PortResult>& results);
    // The station's line for one unit, flushed to the disk before it returns. text, when given,
    // is set to the line without its line break, also when no record is open.
    bool LogUnit(const char* operation, const PortResult& result, const UnitRecord& unit,
                 std::string* text = nullptr);
    // The station's note on a port, flushed to the disk.
    bool LogNote(const StationNote& note);
    // The line of a settings file refused before any port was touched.
    bool LogRefusedFile(const char* operation, const FileProblem& problem);

private:
    // The lines go out in one write() to a file opened O_APPEND, so the lines of processes
    // that share the log never tear or interleave; a write the file takes only in part is cut
    // back, so the file stays whole lines.
    bool AppendLines(const std::string& lines);
    bool Sync();
    void Failed(int error);

    ProblemSink m_problems;
    std::string m_path;
    platform::Fd m_log;
    bool m_failed = false;
    bool m_started = false;
    bool m_endMended = false;
    RecordContext m_context;
};

}  // namespace oskaren::line
