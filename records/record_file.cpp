/*
 * Reads a record file of JSON lines from a byte offset and gives each line the key it is stored
 * under. RecordLineReader cuts the file into lines ended by a break; ReadRecordFile passes them
 * through KeyOfLine to KeyOfRecord and stops at the first one refused, keeping those before it.
 * The checks follow what the server can store, so that an unfit line is found here and not in the
 * middle of a push. WholeLinesEnd works apart from the reader, but relies on the same limit for a
 * line's length.
 */
#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "records/report.h"

namespace oskaren::records {
namespace {

// A missing field passes just as null does; only a value of another type fails.
bool IsTextOrNull(const nlohmann::json& line, const char* field) {
    const auto it = line.find(field);
    return it == line.end() || it->is_null() || it->is_string();
}

// The deepest nesting a line may hold: a record line nests a few levels, and the server's own
// parser gives up somewhere past a thousand.
constexpr std::size_t MOST_NESTING = 64;

// Whether the server can keep every value of line as jsonb: no NUL in any string or name, no
// deep nesting. A number past a double's range is no JSON to the parser already.
bool ServerTakesValues(const nlohmann::json& line) {
    // A stack of its own instead of recursion, so that deep input cannot exhaust the call stack.
    // The line itself is depth 1 and its fields' values depth 2; a value at depth 65 is refused.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> left = {{&line, 1}};
    while (!left.empty()) {
        const auto [value, depth] = left.back();
        left.pop_back();
        if (depth > MOST_NESTING) {
            return false;
        }
        if (value->is_string()) {
            if (value->get_ref<const std::string&>().find('\0') != std::string::npos) {
                return false;
            }
        } else if (value->is_object()) {
            for (const auto& [name, field] : value->items()) {
                if (name.find('\0') != std::string::npos) {
                    return false;
                }
                left.emplace_back(&field, depth + 1);
            }
        } else if (value->is_array()) {
            for (const nlohmann::json& element : *value) {
                left.emplace_back(&element, depth + 1);
            }
        }
    }
    return true;
}

// Whether the server's timestamptz takes a start the report reads: its calendar begins in year 1.
bool ServerTakesStart(const std::string& start) {
    return TimeOf(start) && start.compare(0, 4, "0000") != 0;
}

}  // namespace

// Each read takes this much at most; the buffer holds at most one line and one read.
constexpr std::size_t READ_BYTES = 1 << 16;

RecordLineReader::RecordLineReader(const std::string& path, std::uintmax_t offset)
    : m_fileAt(offset) {
    // A failed open is kept in m_problem, and Next then returns nothing. The offset must be the
    // start of a line, or the first line returned is only a fragment; line numbers count from
    // there, not from the file's start.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_problem = std::string("cannot read it: ") + std::strerror(errno);
    }
}

RecordLineReader::~RecordLineReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// The view returned points into m_buffer and holds only until the next call, which may move or
// resize it. Of the buffer's marks, m_lineStart is where the current line begins, m_scanned how
// far it was searched for a break, and m_filled where the bytes read end.
std::optional<std::string_view> RecordLineReader::Next() {
    if (m_fd < 0 || !m_problem.empty()) {
        return std::nullopt;
    }
    for (;;) {
        const void* found = std::memchr(m_buffer.data() + m_scanned, '\n', m_filled - m_scanned);
        const std::size_t end =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - m_buffer.data())
                : m_filled;
        // Checked whether or not a break was found, so that a line without an end stops here
        // instead of growing the buffer on and on.
        if (end - m_lineStart >= MOST_RECORD_LINE_BYTES) {
            m_problem = "line " + std::to_string(m_lineNumber + 1) + ": longer than " +
                        std::to_string(MOST_RECORD_LINE_BYTES) + " bytes";
            return std::nullopt;
        }
        if (found != nullptr) {
            const std::string_view line(m_buffer.data() + m_lineStart, end - m_lineStart);
            m_wholeBytes += end + 1 - m_lineStart;
            m_lineStart = m_scanned = end + 1;
            ++m_lineNumber;
            return line;
        }
        // Only the line begun stays: the buffer never holds more than one line and one read.
        m_buffer.erase(0, m_lineStart);
        m_filled -= m_lineStart;
        m_scanned = m_filled;
        m_lineStart = 0;
        m_buffer.resize(m_filled + READ_BYTES);
        const ssize_t got =
            ::pread(m_fd, m_buffer.data() + m_filled, READ_BYTES, static_cast<off_t>(m_fileAt));
        // Nothing was added, so the next round finds no break in the empty range and simply reads
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_problem = std::string("cannot read it: ") + std::strerror(errno);
            return std::nullopt;
        }
        // The end of the file is no problem: an unfinished last line is only counted in
        // m_tornBytes, never returned and never added to m_wholeBytes.
        if (got == 0) {
            m_tornBytes = m_filled - m_lineStart;
            return std::nullopt;
        }
        m_filled += static_cast<std::size_t>(got);
        m_fileAt += static_cast<std::uintmax_t>(got);
    }
}

std::uintmax_t WholeLinesEnd(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return 0;
    }
    std::uintmax_t end = 0;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        // A torn rest is shorter than a line, so the last break lies in the file's last line's
        // worth of bytes.
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        const std::size_t tail =
            static_cast<std::size_t>(std::min<std::uintmax_t>(size, MOST_RECORD_LINE_BYTES));
        std::string bytes(tail, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), tail, static_cast<off_t>(size - tail));
        // A failed or short read leaves end at 0, as does a file that is missing or empty.
        if (got == static_cast<ssize_t>(tail)) {
            const std::size_t lastBreak = bytes.rfind('\n');
            // A break at byte 89 of a 100-byte file gives 90, the first byte after it. Without any
            // break, a file no longer than tail is one unfinished line and gives 0, so that it is
            // read once complete; in a longer file that line is past the limit already, and the
            // file's size is returned.
            end = lastBreak != std::string::npos ? size - tail + lastBreak + 1
                                                 : (size > tail ? size : 0);
        }
    }
    ::close(fd);
    return end;
}

std::optional<RecordKey> KeyOfLine(std::string_view text, std::string* why) {
    // Parsing without exceptions turns broken JSON into a discarded value, which KeyOfRecord
    // refuses with a reason.
    return KeyOfRecord(nlohmann::json::parse(text.begin(), text.end(), nullptr, false), why);
}

// Writes why only when it refuses the line. Types are checked before each get, which would throw
// on a value of another type.
std::optional<RecordKey> KeyOfRecord(const nlohmann::json& line, std::string* why) {
    if (line.is_discarded() || !line.is_object()) {
        *why = "not a JSON object on one line";
        return std::nullopt;
    }
    const auto tool = line.find("tool");
    const auto version = line.find("recordVersion");
    if (tool == line.end() || *tool != "oskarenctl" || version == line.end() ||
        !version->is_number_integer() || version->get<std::int64_t>() < 1) {
        *why = "not a line of oskarenctl's record (no \"tool\":\"oskarenctl\" and recordVersion)";
        return std::nullopt;
    }
    const auto runId = line.find("runId");
    // A run's own lines name their kind (run-start, run-end) where a port's work names its
    // operation; either keys the line.
    auto operation = line.find("operation");
    if (operation == line.end() || operation->is_null()) {
        operation = line.find("kind");
    }
    if (runId == line.end() || !runId->is_string() || runId->get<std::string>().empty() ||
        operation == line.end() || !operation->is_string() ||
        operation->get<std::string>().empty()) {
        *why = "a record line without its runId, or its operation or kind";
        return std::nullopt;
    }
    const auto unit = line.find("unitNumber");
    // Missing and null both mean no unit. A number must be an integer from 1 to INT32_MAX: 0 is
    // refused, and so is 3.0, which parses as floating point.
    const bool unitFits = unit == line.end() || unit->is_null() ||
                          (unit->is_number_integer() && unit->get<std::int64_t>() >= 1 &&
                           unit->get<std::int64_t>() <= INT32_MAX);
    const auto start = line.find("start");
    const bool startFits = start == line.end() || start->is_null() ||
                           (start->is_string() && ServerTakesStart(start->get<std::string>()));
    if (!IsTextOrNull(line, "port") || !unitFits || !startFits) {
        *why = "a record line whose port, unitNumber or start is not of its kind";
        return std::nullopt;
    }
    if (!ServerTakesValues(line)) {
        *why = "a record line holding a NUL character or nested too deep";
        return std::nullopt;
    }
    RecordKey key;
    key.runId = runId->get<std::string>();
    key.operation = operation->get<std::string>();
    // Notes alike on one port (a port silent twice) differ by their number alone.
    if (const auto note = line.find("noteNumber"); note != line.end()) {
        if (!note->is_number_integer() || note->get<std::int64_t>() < 1) {
            *why = "a record line whose noteNumber is not a number from 1";
            return std::nullopt;
        }
        key.operation += "#" + std::to_string(note->get<std::int64_t>());
    }
    if (const auto port = line.find("port"); port != line.end() && port->is_string()) {
        key.port = port->get<std::string>();
    }
    if (unit != line.end() && !unit->is_null()) {
        key.unitNumber = unit->get<std::int64_t>();
    }
    return key;
}

RecordFileRead ReadRecordFile(const std::string& path, std::uintmax_t offset,
                              std::size_t mostLines) {
    RecordFileRead read;
    RecordLineReader reader(path, offset);
    std::string why;
    while (const std::optional<std::string_view> line = reader.Next()) {
        // Lines past the limit are counted without being parsed: of 25000 lines with a limit of
        // 20000, 5000 end up in linesLeft, and a malformed one among them shows only in a later
        // read.
        if (read.lines.size() == mostLines) {
            ++read.linesLeft;
            continue;
        }
        std::optional<RecordKey> key = KeyOfLine(*line, &why);
        if (!key) {
            read.problem = "line " + std::to_string(reader.LineNumber()) + ": " + why;
            return read;
        }
        // The text is copied because the view ends with the next call. wholeBytes advances only
        // with lines kept, so offset plus wholeBytes is where the next read must begin.
        read.lines.push_back({std::string(*line), std::move(*key), reader.LineNumber()});
        read.wholeBytes = reader.WholeBytes();
    }
    if (!reader.Problem().empty()) {
        read.problem = reader.Problem();
    }
    // With lines left over, the unfinished rest does not follow directly on the lines returned, so
    // it is not reported.
    if (read.linesLeft == 0) {
        read.tornRest = reader.TornRest();
    }
    return read;
}

}  // namespace oskaren::records
