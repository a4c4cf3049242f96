#include "tools/oskarenctl/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "link/protocol.h"
#include "platform/serial/small_files.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

std::string UtcTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Wide enough for any year the compiler can imagine, so the format is never cut short.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// Bytes as the virtual gateway logs them: upper-case hex pairs between single blanks.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

const char* ExchangeName(ExchangeKind kind) {
    switch (kind) {
        case ExchangeKind::Probe:
            return "probe";
        case ExchangeKind::SelfTest:
            return "self-test";
        case ExchangeKind::ReadParams:
            return "read";
        case ExchangeKind::WriteParams:
            break;
    }
    return "write";
}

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

// The word the port's result gives for what this exchange came to, as --json and the log say
// it; null when the exchange gives the port no reason to fail.
nlohmann::ordered_json ReasonOf(const ExchangeRecord& record) {
    if (record.succeeded) {
        const bool channelFault = record.kind == ExchangeKind::SelfTest &&
                                  (record.taken.at(0) != ACK_OK || record.taken.at(1) != ACK_OK);
        return channelFault ? nlohmann::ordered_json("channel-fault") : nullptr;
    }
    switch (record.kind) {
        case ExchangeKind::Probe:
            return "no-answer";
        case ExchangeKind::SelfTest:
            return "no-status";
        case ExchangeKind::ReadParams:
            return "read-failed";
        case ExchangeKind::WriteParams:
            break;
    }
    return "write-refused";
}

// A log or trace file, opened to append: a regular file, never through a symbolic link. Empty
// (and why set) when it cannot be.
platform::Fd OpenRecordFile(const std::string& path, std::string* why) {
    // O_NONBLOCK keeps a FIFO without a reader from holding the open; it is refused below.
    platform::Fd file(::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat info {};
    if (!file) {
        *why = errno == ELOOP ? "it is a symbolic link" : platform::ErrnoText(errno);
    } else if (::fstat(file.Get(), &info) != 0) {
        *why = platform::ErrnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *why = "not a regular file";
    } else {
        return file;
    }
    return platform::Fd();
}

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void AddVersions(const PortResult& result, nlohmann::ordered_json& entry) {
    entry["firmwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->fwVersion)) : nullptr;
    entry["hardwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->hwVersion)) : nullptr;
}

}  // namespace

int ExitCodeOf(const std::vector<PortResult>& results) {
    int code = EXIT_ALL_OK;
    for (const PortResult& result : results) {
        switch (result.outcome) {
            case Outcome::NotOpened:
                return EXIT_NOT_OPENED;
            case Outcome::GatewayFailed:
                code = EXIT_GATEWAY_FAILED;
                break;
            case Outcome::Different:
                if (code == EXIT_ALL_OK) {
                    code = EXIT_DIFFERENT;
                }
                break;
            case Outcome::Ok:
                break;
        }
    }
    return code;
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Different:
            return "different";
        case Outcome::NotOpened:
            return "not-opened";
        case Outcome::GatewayFailed:
            break;
    }
    return "gateway-failed";
}

std::string PortText(const PortResult& result) {
    std::string text = result.port.name;
    if (!result.port.device.empty() && result.port.device != result.port.name) {
        text += " (" + result.port.device + ")";
    }
    text += ": " + result.message + "\n";
    for (const FieldDifference& difference : result.differences) {
        text += "  " + difference.field + ": wanted " + difference.left.dump() +
                ", gateway holds " + difference.right.dump() + "\n";
    }
    return text;
}

nlohmann::ordered_json PortJson(const PortResult& result) {
    nlohmann::ordered_json entry;
    entry["port"] = result.port.name;
    entry["device"] = TextOrNull(result.port.device);
    entry["usbSerial"] = TextOrNull(result.port.usbSerial);
    entry["result"] = OutcomeName(result.outcome);
    entry["reason"] = TextOrNull(result.reason);
    entry["message"] = result.message;
    AddVersions(result, entry);
    entry["written"] = result.written;
    entry["verified"] = result.verified;
    if (result.selfTest) {
        nlohmann::ordered_json selfTest;
        selfTest["replied"] = result.selfTest->replied;
        if (result.selfTest->replied) {
            selfTest["channelA"] = result.selfTest->channelAOk ? "normal" : "faulty";
            selfTest["channelB"] = result.selfTest->channelBOk ? "normal" : "faulty";
        }
        entry["selfTest"] = selfTest;
    }
    nlohmann::ordered_json differences = nlohmann::ordered_json::array();
    for (const FieldDifference& difference : result.differences) {
        differences.push_back({{"field", difference.field},
                               {"wanted", difference.left},
                               {"gateway", difference.right}});
    }
    entry["differences"] = differences;
    // Microsecond steps keep the figure readable and still fine enough for the bench.
    entry["elapsedMs"] = std::round(result.elapsedMs * 1000.0) / 1000.0;
    entry["waitsMs"] = result.waitsMs;
    return entry;
}

std::string LogLine(const std::string& operation, const PortResult& result,
                    std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line;
    line["time"] = UtcTime(when);
    line["operation"] = operation;
    line["port"] = result.port.name;
    line["device"] = TextOrNull(result.port.device);
    line["usbSerial"] = TextOrNull(result.port.usbSerial);
    AddVersions(result, line);
    line["result"] = OutcomeName(result.outcome);
    line["reason"] = TextOrNull(result.reason);
    line["message"] = result.message;
    return line.dump();
}

std::string TraceLine(const NamedPort& port, const ExchangeRecord& record,
                      std::chrono::system_clock::time_point when, double sinceStartMs) {
    nlohmann::ordered_json line;
    line["time"] = UtcTime(when);
    line["sinceStartMs"] = std::round(sinceStartMs * 1000.0) / 1000.0;
    line["port"] = port.name;
    line["device"] = TextOrNull(port.device);
    line["exchange"] = ExchangeName(record.kind);
    line["purgedBefore"] = Hex(record.purgedBefore);
    line["request"] = Hex(record.request);
    line["sent"] = record.sent;
    line["waitMs"] = record.waitMs;
    line["taken"] = Hex(record.taken);
    line["lateBytes"] = record.lateBytes;
    line["extraBytes"] = record.extraBytes;
    line["verdict"] = record.succeeded ? "ok" : "failed";
    line["reason"] = ReasonOf(record);
    line["reply"] = ReplyName(record.fault);
    const bool settled = !record.succeeded && record.settleMs > 0;
    line["settleMs"] = settled ? nlohmann::ordered_json(record.settleMs) : nullptr;
    line["discarded"] = settled ? nlohmann::ordered_json(Hex(record.discarded)) : nullptr;
    return line.dump();
}

Report::Report(std::string command, bool json) : m_command(std::move(command)), m_json(json) {}

bool Report::OpenTrace(const std::string& path) {
    m_tracePath = path;
    if (path == "-") {
        m_traceFd = STDERR_FILENO;
        return true;
    }
    std::string why;
    m_trace = OpenRecordFile(path, &why);
    if (!m_trace) {
        Complain("cannot open the trace " + path + ": " + why);
        return false;
    }
    m_traceFd = m_trace.Get();
    return true;
}

ExchangeObserver Report::TraceFor(const NamedPort& port) {
    if (!Tracing()) {
        return {};
    }
    return [this, port](const ExchangeRecord& record) {
        const auto now = std::chrono::steady_clock::now();
        const std::string line =
            TraceLine(port, record, std::chrono::system_clock::now(),
                      std::chrono::duration<double, std::milli>(now - m_started).count()) +
            "\n";
        std::lock_guard lock(m_traceMutex);
        if (!WriteWhole(m_traceFd, line) && !m_traceFailed) {
            Complain("cannot write the trace " + m_tracePath + ": " + platform::ErrnoText(errno));
            m_traceFailed = true;
        }
    };
}

bool Report::TraceWritten() const {
    std::lock_guard lock(m_traceMutex);
    return !m_traceFailed;
}

void Report::Complain(const std::string& text) const {
    std::cerr << "oskarenctl: " << text << "\n";
}

bool Report::OpenLog(const std::string& path) {
    m_logPath = path;
    std::string why;
    platform::Fd log = OpenRecordFile(path, &why);
    if (!log) {
        Complain("cannot open the log " + path + ": " + why);
        return false;
    }
    m_log = std::move(log);
    return true;
}

bool Report::Log(const char* operation, const std::vector<PortResult>& results) {
    if (!m_log || m_logFailed) {
        return !m_logFailed;
    }
    const auto now = std::chrono::system_clock::now();
    std::string lines;
    for (const PortResult& result : results) {
        lines += LogLine(operation, result, now) + "\n";
    }
    // One write per run, so that the lines of runs sharing a log never interleave.
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t wrote = ::write(m_log.Get(), lines.data() + done, lines.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            Complain("cannot write the log " + m_logPath + ": " + platform::ErrnoText(errno));
            m_logFailed = true;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return !m_logFailed;
}

void Report::Document(int code, const nlohmann::ordered_json& extra) const {
    nlohmann::ordered_json document = {{"command", m_command}, {"exitCode", code}};
    if (extra.is_object()) {
        document.update(extra);
    }
    std::cout << document.dump(2) << "\n";
}

void Report::Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const {
    if (m_json) {
        Document(code, fields);
    } else {
        std::cout << text;
    }
}

void Report::Results(const std::vector<PortResult>& results, int code,
                     const nlohmann::ordered_json& extra) const {
    if (!m_json) {
        for (const PortResult& result : results) {
            std::cout << PortText(result);
        }
        return;
    }
    nlohmann::ordered_json fields = extra.is_object() ? extra : nlohmann::ordered_json::object();
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortResult& result : results) {
        ports.push_back(PortJson(result));
    }
    fields["ports"] = ports;
    Document(code, fields);
}

void Report::ResultLine(const PortResult& result, bool toErrors) const {
    (toErrors ? std::cerr : std::cout) << PortText(result);
}

void Report::FileRefused(const std::string& file, const FileProblem& problem, int code) const {
    const std::string where = problem.where.empty() ? "" : problem.where + ": ";
    Complain(file + ": " + where + problem.what);
    if (m_json) {
        Document(code,
                 {{"file", file}, {"problem", {{"where", problem.where}, {"what", problem.what}}}});
    }
}

void Report::Ports(const std::vector<PortListing>& listings, int code) const {
    if (m_json) {
        nlohmann::ordered_json ports = nlohmann::ordered_json::array();
        for (const PortListing& listing : listings) {
            nlohmann::ordered_json holders = nlohmann::ordered_json::array();
            for (const platform::PortHolder& holder : listing.holders) {
                holders.push_back({{"pid", holder.pid}, {"program", holder.program}});
            }
            ports.push_back({{"port", "COM" + std::to_string(listing.entry.number)},
                             {"device", listing.entry.device},
                             {"byId", TextOrNull(listing.byId)},
                             {"product", TextOrNull(listing.entry.description)},
                             {"usbSerial", TextOrNull(listing.usbSerial)},
                             {"virtual", listing.entry.isVirtual},
                             {"heldBy", holders}});
        }
        Document(code, {{"ports", ports}});
        return;
    }
    for (const PortListing& listing : listings) {
        std::string line =
            "COM" + std::to_string(listing.entry.number) + "\t" + listing.entry.device;
        if (listing.entry.isVirtual) {
            line += "\tvirtual";
        }
        if (!listing.entry.description.empty() && !listing.entry.isVirtual) {
            line += "\t" + listing.entry.description;
        }
        if (!listing.usbSerial.empty()) {
            line += "\tserial " + listing.usbSerial;
        }
        if (!listing.byId.empty()) {
            line += "\t" + listing.byId;
        }
        for (const platform::PortHolder& holder : listing.holders) {
            line += "\theld by " + holder.program + " [" + std::to_string(holder.pid) + "]";
        }
        std::cout << line << "\n";
    }
}

void Report::SettingsText(const nlohmann::ordered_json& settings) const {
    std::cout << settings.dump(2) << "\n";
}

}  // namespace oskaren::ctl
