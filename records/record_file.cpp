#include "records/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "records/report.h"

namespace oskaren::records {
namespace {

// The whole file from offset, or nothing (and why).
std::optional<std::string> ReadFrom(const std::string& path, std::uintmax_t offset,
                                    std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    off_t at = static_cast<off_t>(offset);
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *why = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(fd);
    return text;
}

bool IsTextOrNull(const nlohmann::json& line, const char* field) {
    const auto it = line.find(field);
    return it == line.end() || it->is_null() || it->is_string();
}

}  // namespace

std::optional<RecordKey> KeyOfLine(const std::string& text, std::string* why) {
    return KeyOfRecord(nlohmann::json::parse(text, nullptr, false), why);
}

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
    const auto operation = line.find("operation");
    if (runId == line.end() || !runId->is_string() || runId->get<std::string>().empty() ||
        operation == line.end() || !operation->is_string() ||
        operation->get<std::string>().empty()) {
        *why = "a record line without its runId or operation";
        return std::nullopt;
    }
    const auto unit = line.find("unitNumber");
    const bool unitFits = unit == line.end() || unit->is_null() ||
                          (unit->is_number_integer() && unit->get<std::int64_t>() >= 1 &&
                           unit->get<std::int64_t>() <= INT32_MAX);
    const auto start = line.find("start");
    const bool startFits = start == line.end() || start->is_null() ||
                           (start->is_string() && TimeOf(start->get<std::string>()));
    if (!IsTextOrNull(line, "port") || !unitFits || !startFits) {
        *why = "a record line whose port, unitNumber or start is not of its kind";
        return std::nullopt;
    }
    RecordKey key;
    key.runId = runId->get<std::string>();
    key.operation = operation->get<std::string>();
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
    std::string why;
    const std::optional<std::string> text = ReadFrom(path, offset, &why);
    if (!text) {
        read.problem = "cannot read it: " + why;
        return read;
    }
    std::size_t at = 0;
    int number = 0;
    for (;;) {
        const std::size_t end = text->find('\n', at);
        if (end == std::string::npos) {
            read.tornRest = text->substr(at);
            break;
        }
        if (read.lines.size() == mostLines) {
            read.linesLeft = static_cast<std::size_t>(
                std::count(text->begin() + static_cast<std::ptrdiff_t>(at), text->end(), '\n'));
            break;
        }
        ++number;
        std::string line = text->substr(at, end - at);
        std::optional<RecordKey> key = KeyOfLine(line, &why);
        if (!key) {
            read.problem = "line " + std::to_string(number) + ": " + why;
            return read;
        }
        read.lines.push_back({std::move(line), std::move(*key), number});
        at = end + 1;
        read.wholeBytes = at;
    }
    return read;
}

}  // namespace oskaren::records
