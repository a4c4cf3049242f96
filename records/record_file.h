#pragma once

// A production record file read as whole lines, each checked to be a record line and given the
// key it is stored under in the database.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/record/record_files.h"

namespace oskaren::records {

// What makes a line unique in the database: one run's port, unit and operation. A line without a
// port (a refused settings file, a station's run-start and run-end) keys on the empty port, one
// outside the station on unit 0.
struct RecordKey {
    std::string runId;
    std::string port;
    std::int64_t unitNumber = 0;
    std::string operation;

    bool operator==(const RecordKey&) const = default;
    auto operator<=>(const RecordKey&) const = default;
};

struct RecordFileLine {
    std::string text;  // the line as written, without its line break
    RecordKey key;
    int number = 0;  // 1 for the file's first line
};

struct RecordFileRead {
    std::vector<RecordFileLine> lines;  // every whole line, in the file's order
    // The bytes after the last line break: a line still being written, or one torn by a crash.
    std::string tornRest;
    std::uintmax_t wholeBytes = 0;  // the bytes the whole lines take, line breaks included
    std::size_t linesLeft = 0;      // whole lines after those read, when a most was given
    // Why the file is not a production record ("line 3: not JSON"); empty when it is one.
    std::string problem;
};

using line::MOST_RECORD_LINE_BYTES;

// A file's whole lines one after another, through a buffer of a bounded size.
class RecordLineReader {
public:
    // Reads path from offset, which is a whole line's start.
    explicit RecordLineReader(const std::string& path, std::uintmax_t offset = 0);
    ~RecordLineReader();
    RecordLineReader(const RecordLineReader&) = delete;
    RecordLineReader& operator=(const RecordLineReader&) = delete;

    // The next whole line without its break, valid until the next call; nothing after the last
    // whole line, or when the file cannot be read or a line is too long (Problem says which).
    std::optional<std::string_view> Next();

    // "cannot read it: ..." or "line 7: longer than 1048576 bytes"; empty while all is well.
    const std::string& Problem() const { return m_problem; }
    int LineNumber() const { return m_lineNumber; }  // the last line given; 1 for the first
    std::uintmax_t WholeBytes() const { return m_wholeBytes; }  // of the lines given, breaks too
    // Once Next gave nothing without a problem: the bytes after the last line break.
    std::string_view TornRest() const {
        return std::string_view(m_buffer).substr(m_lineStart, m_tornBytes);
    }

private:
    int m_fd = -1;
    std::uintmax_t m_fileAt = 0;
    std::string m_buffer;
    std::size_t m_lineStart = 0;
    std::size_t m_scanned = 0;
    std::size_t m_filled = 0;
    int m_lineNumber = 0;
    std::uintmax_t m_wholeBytes = 0;
    std::size_t m_tornBytes = 0;
    std::string m_problem;
};

// Where the file's whole lines end now: its size, less a torn rest after its last line break.
// 0 when it cannot be read or holds no line break.
std::uintmax_t WholeLinesEnd(const std::string& path);

// The key of one line, or nothing (and why) when it is not a line of the production record.
std::optional<RecordKey> KeyOfLine(std::string_view text, std::string* why);
// The same for a line already parsed (discarded when it was not JSON).
std::optional<RecordKey> KeyOfRecord(const nlohmann::json& line, std::string* why);

// Reads path from offset (a whole line's start) to its end, or its first mostLines lines and then
// only counts the rest. A file that cannot be read, or a line that is not a record line, sets
// problem and keeps the lines before it.
RecordFileRead ReadRecordFile(const std::string& path, std::uintmax_t offset = 0,
                              std::size_t mostLines = SIZE_MAX);

}  // namespace oskaren::records
