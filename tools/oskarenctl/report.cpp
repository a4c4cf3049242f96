#include "tools/oskarenctl/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "model/hex_text.h"
#include "platform/serial/small_files.h"
#include "res/version.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/record_files.h"
#include "tools/oskarenctl/sha256.h"

namespace oskaren::ctl {
namespace {

// Why standard output first refused a write; 0 while it has taken everything.
int g_outputError = 0;
bool g_outputComplained = false;

// Through stdio, where CLI11's help also goes, so that one flush at the end settles both.
void Print(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_outputError == 0) {
        g_outputError = errno;
    }
}

// The shape of the --json document; raised when a field changes meaning or goes.
constexpr int RESULT_FORMAT_VERSION = 1;

nlohmann::ordered_json HashOrNull(const std::optional<ParamBlock>& block) {
    return block ? nlohmann::ordered_json(Sha256Hex(*block)) : nlohmann::ordered_json(nullptr);
}

// The fields of who and where that open every line of the record.
nlohmann::ordered_json RecordHead(const RecordContext& context) {
    nlohmann::ordered_json line;
    line["recordVersion"] = 1;
    line["tool"] = "oskarenctl";
    line["toolVersion"] = res::ProjectVersion();
    line["host"] = context.host;
    line["runId"] = context.runId;
    line["command"] = context.command;
    nlohmann::ordered_json tags = nlohmann::ordered_json::object();
    for (const auto& [key, value] : context.tags) {
        tags[key] = value;
    }
    line["tags"] = tags;
    line["settingsFile"] = TextOrNull(context.settingsFile);
    if (!context.warnings.empty()) {
        line["warnings"] = context.warnings;
    }
    return line;
}

void AddVersions(const PortResult& result, nlohmann::ordered_json& entry) {
    entry["firmwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->fwVersion)) : nullptr;
    entry["hardwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->hwVersion)) : nullptr;
}

}  // namespace

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

bool StandardOutputWritten() {
    if (std::fflush(stdout) != 0 && g_outputError == 0) {
        g_outputError = errno;
    }
    std::cout.flush();
    const bool failed = g_outputError != 0 || std::ferror(stdout) != 0 || std::cout.fail();
    if (failed && !g_outputComplained) {
        g_outputComplained = true;
        std::cerr << "oskarenctl: cannot write standard output: "
                  << (g_outputError != 0 ? platform::ErrnoText(g_outputError) : "a write failed")
                  << "\n";
    }
    return !failed;
}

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
            case Outcome::Skipped:  // what it waited for has failed, and counts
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
        case Outcome::Skipped:
            return "skipped";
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
                    const RecordContext& context, const UnitRecord* unit) {
    nlohmann::ordered_json line = RecordHead(context);
    line["operation"] = operation;
    line["start"] = UtcTime(result.startedAt);
    line["end"] = UtcTime(result.endedAt);
    line["durationMs"] = std::round(result.elapsedMs * 1000.0) / 1000.0;
    line["port"] = result.port.name;
    line["device"] = TextOrNull(result.port.device);
    line["byId"] = TextOrNull(result.port.byId);
    line["usbProduct"] = TextOrNull(result.port.usbProduct);
    line["usbSerial"] = TextOrNull(result.port.usbSerial);
    line["unitNumber"] = unit != nullptr ? nlohmann::ordered_json(unit->number) : nullptr;
    line["unitId"] = unit != nullptr ? TextOrNull(unit->unitId) : nullptr;
    AddVersions(result, line);
    line["blockSha256"] = HashOrNull(result.sentBlock);
    line["written"] = result.written;
    line["verified"] = result.verified;
    line["writeSkipped"] = result.writeSkipped;
    line["verifySkipped"] = result.verifySkipped;
    line["cloneSource"] = TextOrNull(context.cloneSource);
    line["cloneSourceSha256"] = TextOrNull(context.cloneSourceSha256);
    line["result"] = OutcomeName(result.outcome);
    line["reason"] = TextOrNull(result.reason);
    line["received"] = TextOrNull(result.received);
    line["message"] = result.message;
    return line.dump();
}

std::string RefusedFileLogLine(const std::string& operation, const FileProblem& problem,
                               const RecordContext& context,
                               std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RecordHead(context);
    line["operation"] = operation;
    line["start"] = UtcTime(when);
    line["end"] = UtcTime(when);
    line["durationMs"] = 0;
    line["port"] = nullptr;
    line["written"] = false;
    line["verified"] = false;
    line["result"] = "file-refused";
    line["reason"] = "bad-file";
    const std::string where = problem.where.empty() ? "" : problem.where + ": ";
    line["message"] = where + problem.what;
    return line.dump();
}

std::string StationUnitText(const StationUnit& unit) {
    const PortResult& result = *unit.result;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", result.elapsedMs / 1000.0);
    std::string text = "#" + std::to_string(unit.number) + " " + result.port.name + " " +
                       (result.outcome == Outcome::Ok ? "PASS" : "FAIL " + result.reason) + " " +
                       seconds;
    if (result.settings) {
        text += " fw " + VersionText(result.settings->fwVersion);
    }
    if (!unit.unitId.empty()) {
        text += " id " + unit.unitId;
    }
    if (result.outcome != Outcome::Ok) {
        text += ": " + result.message;
    }
    return text;
}

Report::Report(std::string command, bool json, bool quiet)
    : m_command(std::move(command)), m_json(json), m_quiet(quiet) {}

void Report::Complain(const std::string& text) const {
    std::cerr << "oskarenctl: " << text << "\n";
}

void Report::Warn(const std::string& text) {
    Complain("warning: " + text);
    m_warnings.push_back(text);
    m_record.warnings.push_back(text);
}

bool Report::OpenLog(const std::string& path) {
    m_logPath = path;
    std::string why;
    platform::Fd log = OpenRecordFile(path, &why);
    if (!log) {
        Stopped("log", "cannot open the log " + path + ": " + why, EXIT_OUTPUT_FAILED);
        return false;
    }
    m_log = std::move(log);
    return true;
}

bool Report::AppendLines(const std::string& lines) {
    if (!m_log || m_logFailed) {
        return !m_logFailed;
    }
    // One write for the lines of a run, so that runs sharing a log never interleave.
    if (!WriteWhole(m_log.Get(), lines)) {
        Complain("cannot write the log " + m_logPath + ": " + platform::ErrnoText(errno));
        m_logFailed = true;
    }
    return !m_logFailed;
}

bool Report::Log(const char* operation, const std::vector<PortResult>& results) {
    std::string lines;
    for (const PortResult& result : results) {
        lines += LogLine(operation, result, m_record) + "\n";
    }
    return AppendLines(lines);
}

bool Report::LogUnit(const char* operation, const PortResult& result, const UnitRecord& unit) {
    if (!m_log) {
        return true;
    }
    AppendLines(LogLine(operation, result, m_record, &unit) + "\n");
    // A power cut then loses at most the unit in progress.
    if (!m_logFailed && ::fdatasync(m_log.Get()) != 0) {
        Complain("cannot write the log " + m_logPath + ": " + platform::ErrnoText(errno));
        m_logFailed = true;
    }
    return !m_logFailed;
}

void Report::StationUnitLine(const StationUnit& unit, bool terminal, bool colour) const {
    const bool passed = unit.result->outcome == Outcome::Ok;
    if (m_json) {
        nlohmann::ordered_json line = PortJson(*unit.result);
        line["unit"] = unit.number;
        line["unitId"] = TextOrNull(unit.unitId);
        line["pass"] = passed;
        line["passed"] = unit.passed;
        line["failed"] = unit.failed;
        std::cout << line.dump() << std::endl;
        return;
    }
    std::string text = StationUnitText(unit);
    if (colour) {
        // Bold red for a failure, green for a pass.
        text = (passed ? "\033[32m" : "\033[1;31m") + text + "\033[0m";
    }
    if (terminal) {
        // The running count, and the bell so that a failure is heard as well as seen.
        text += "   [" + std::to_string(unit.passed) + " passed, " + std::to_string(unit.failed) +
                " failed]" + (passed ? "" : "\a");
    }
    std::cout << text << std::endl;
}

void Report::StationTotals(int passed, int failed, int code) const {
    if (m_json) {
        std::cout << nlohmann::ordered_json{{"command", m_command},
                                            {"exitCode", code},
                                            {"units", passed + failed},
                                            {"passed", passed},
                                            {"failed", failed}}
                         .dump()
                  << std::endl;
        return;
    }
    std::cout << passed + failed << (passed + failed == 1 ? " unit: " : " units: ") << passed
              << " passed, " << failed << " failed" << std::endl;
}

void Report::ScanPrompt(const std::string& port) const {
    std::cerr << port << ": scan the unit's id: " << std::flush;
}

void Report::Document(int code, const nlohmann::ordered_json& extra) const {
    nlohmann::ordered_json document = {{"formatVersion", RESULT_FORMAT_VERSION},
                                       {"tool", "oskarenctl"},
                                       {"version", res::ProjectVersion()},
                                       {"command", TextOrNull(m_command)},
                                       {"exitCode", code},
                                       {"ports", nlohmann::ordered_json::array()}};
    if (!m_warnings.empty()) {
        document["warnings"] = m_warnings;
    }
    if (extra.is_object()) {
        document.update(extra);
    }
    Print(document.dump(2) + "\n");
}

void Report::Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const {
    if (m_json) {
        Document(code, fields);
    } else {
        Print(text);
    }
}

void Report::Stopped(const std::string& kind, const std::string& text, int code) const {
    Complain(text);
    if (m_json) {
        Document(code, {{"error", {{"kind", kind}, {"message", text}}}});
    }
}

void Report::UsageError(const std::string& text) const {
    Complain(text + "\nTry 'oskarenctl --help'.");
    if (m_json) {
        Document(EXIT_USAGE, {{"error", {{"kind", "usage"}, {"message", text}}}});
    }
}

void Report::Results(const std::vector<PortResult>& results, int code,
                     const nlohmann::ordered_json& extra) const {
    std::size_t passed = 0;
    for (const PortResult& result : results) {
        passed += result.outcome == Outcome::Ok ? 1 : 0;
    }
    const std::size_t failed = results.size() - passed;
    if (!m_json) {
        for (const PortResult& result : results) {
            if (!m_quiet || result.outcome != Outcome::Ok) {
                Print(PortText(result));
            }
        }
        Print(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n");
        return;
    }
    nlohmann::ordered_json fields = extra.is_object() ? extra : nlohmann::ordered_json::object();
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortResult& result : results) {
        ports.push_back(PortJson(result));
    }
    fields["ports"] = ports;
    fields["summary"] = {{"passed", passed}, {"failed", failed}};
    Document(code, fields);
}

void Report::ResultLine(const PortResult& result, bool toErrors) const {
    if (toErrors) {
        std::cerr << PortText(result);
    } else {
        Print(PortText(result));
    }
}

void Report::FileRefused(const char* operation, const std::string& file,
                         const std::vector<FileProblem>& problems, int code) {
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    std::string first;
    for (const FileProblem& problem : problems) {
        const std::string where = problem.where.empty() ? "" : problem.where + ": ";
        const std::string text = file + ": " + where + problem.what;
        Complain(text);
        first = first.empty() ? text : first;
        listed.push_back({{"where", problem.where}, {"what", problem.what}});
    }
    if (!problems.empty()) {
        AppendLines(RefusedFileLogLine(operation, problems.front(), m_record,
                                       std::chrono::system_clock::now()) +
                    "\n");
    }
    if (m_json) {
        Document(code,
                 {{"error",
                   {{"kind", "file"}, {"message", first}, {"file", file}, {"problems", listed}}}});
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
        Print(line + "\n");
    }
}

bool Report::SettingsText(const nlohmann::ordered_json& settings) const {
    Print(settings.dump(2) + "\n");
    return StandardOutputWritten();
}

}  // namespace oskaren::ctl
