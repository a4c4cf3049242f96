/*
 * Turns results, listings, warnings and errors into what the user sees: plain text, or one JSON
 * document when m_json is set. Complaints go to standard error in both modes, so standard output
 * carries only the answer. The JSON paths meet in Document, which adds the common head and the
 * warnings gathered so far. Text and documents alike leave through WriteStandardOutput, which
 * remembers the first failure; StandardOutputWritten flushes and reports it, so it has to be
 * called after the last output.
 */
#include "tools/oskarenctl/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "line/record/record_line.h"
#include "model/hex_text.h"
#include "platform/serial/com_names.h"
#include "platform/serial/small_files.h"
#include "res/version.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

// Why standard output first refused a write; 0 while it has taken everything.
int g_outputError = 0;
// Keeps the complaint to one, since StandardOutputWritten can run more than once, from
// SettingsText and again at the end of the run.
bool g_outputComplained = false;

// The shape of the --json document; raised when a field changes meaning or goes.
constexpr int RESULT_FORMAT_VERSION = 1;

}  // namespace

// Output is buffered, so a full disk may show up here only on a later call, or not before the
// flush in StandardOutputWritten. Only the first errno is kept.
void WriteStandardOutput(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_outputError == 0) {
        g_outputError = errno;
    }
}

bool StandardOutputWritten() {
    if (std::fflush(stdout) != 0 && g_outputError == 0) {
        g_outputError = errno;
    }
    std::cout.flush();
    // The stream's own error flag catches a failure for which no errno was kept, and std::cout is
    // checked for text that went through it instead of stdio.
    const bool failed = g_outputError != 0 || std::ferror(stdout) != 0 || std::cout.fail();
    if (failed && !g_outputComplained) {
        g_outputComplained = true;
        std::cerr << "oskarenctl: cannot write standard output: "
                  << (g_outputError != 0 ? platform::ErrnoText(g_outputError) : "a write failed")
                  << "\n";
    }
    return !failed;
}

// One code for the whole run, by rank and not by order: NotOpened outranks GatewayFailed, which
// outranks Different. For Different, GatewayFailed, Different the result is EXIT_GATEWAY_FAILED.
// An empty list gives EXIT_ALL_OK.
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
                // A difference must not hide a gateway failure found earlier in the list.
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

std::string PortText(const PortResult& result) {
    std::string text = result.port.name;
    // The device is added only when it tells more than the name, as in "COM3 (/dev/ttyUSB0)"; a
    // port named by its real path is shown once.
    if (!result.port.device.empty() && result.port.device != result.port.name) {
        text += " (" + result.port.device + ")";
    }
    text += ": " + result.message + "\n";
    for (const FieldDifference& difference : result.differences) {
        text += "  " + difference.field + ": wanted " + JsonText(difference.left) +
                ", gateway holds " + JsonText(difference.right) + "\n";
    }
    return text;
}

// The selfTest key appears only when the result holds a self-test, while differences is there even
// when empty. Elapsed time is rounded to three decimals: 12.3456789 becomes 12346 / 1000 = 12.346.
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
        entry["selfTest"] = SelfTestJson(*result.selfTest);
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

// Builds one line for a unit, without a newline at the end; unit.result must be set, as it is
// dereferenced unchecked. An elapsed time of 1234 ms is shown as "1.23 s". Firmware version, unit
// id, self-test and repeat note appear only when there is something to show.
std::string StationUnitText(const StationUnit& unit) {
    const PortResult& result = *unit.result;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", result.elapsedMs / 1000.0);
    // A unit counts as passed only if its record was written too, so a gateway that succeeded
    // without one is shown as FAIL not-recorded.
    const bool passed = result.outcome == Outcome::Ok && unit.recorded;
    // A missing record takes the place of the result's own reason; the result's message still
    // follows at the end of the line.
    const std::string reason = unit.recorded ? result.reason : "not-recorded";
    std::string text = "#" + std::to_string(unit.number) + " " + result.port.name + " " +
                       (passed ? "PASS" : "FAIL " + reason) + " " + seconds;
    if (result.settings) {
        text += " fw " + VersionText(result.settings->fwVersion);
    }
    if (!unit.unitId.empty()) {
        text += " id " + unit.unitId;
    }
    if (passed && result.selfTest) {
        text += " self-test normal";
    }
    if (unit.repeat != UnitRepeat::None) {
        text += std::string(unit.repeat == UnitRepeat::Retest ? ", retest of #"
                                                              : ", confirmed repeat of #") +
                std::to_string(unit.repeatOf);
    }
    if (!passed) {
        text += ": " + result.message;
    }
    if (!unit.recorded) {
        text += "; its record could not be written";
    }
    return text;
}

Report::Report(std::string command, bool json, bool quiet)
    : m_command(std::move(command)), m_json(json), m_quiet(quiet) {}

void Report::Complain(const std::string& text) const {
    std::cerr << "oskarenctl: " << text << "\n";
}

// Shown at once and also kept for the JSON document, so a warning raised after Document has run
// reaches standard error only.
void Report::Warn(const std::string& text) {
    Complain("warning: " + text);
    m_warnings.push_back(text);
}

nlohmann::ordered_json Report::DocumentHead() const {
    return {{"formatVersion", RESULT_FORMAT_VERSION},
            {"tool", "oskarenctl"},
            {"version", res::ProjectVersion()},
            {"command", TextOrNull(m_command)}};
}

// Joins the head, the exit code and the caller's fields. The ports key starts as an empty array so
// that documents about errors have it too; update then overwrites keys that extra also holds,
// which is how Results and Ports put their own lists there. An extra that is not an object, such
// as null, adds nothing.
void Report::Document(int code, const nlohmann::ordered_json& extra) const {
    nlohmann::ordered_json document = DocumentHead();
    document["exitCode"] = code;
    document["ports"] = nlohmann::ordered_json::array();
    if (!m_warnings.empty()) {
        document["warnings"] = m_warnings;
    }
    if (extra.is_object()) {
        document.update(extra);
    }
    WriteStandardOutput(JsonText(document, 2) + "\n");
}

void Report::Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const {
    if (m_json) {
        Document(code, fields);
    } else {
        WriteStandardOutput(text);
    }
}

// Text mode leaves standard output empty here; the complaint on standard error is all the user
// gets.
void Report::Stopped(const std::string& kind, const std::string& text, int code) const {
    Complain(text);
    if (m_json) {
        Document(code, {{"error", {{"kind", kind}, {"message", text}}}});
    }
}

void Report::UsageError(const std::string& text) const {
    // The hint goes to standard error only, so the message in the JSON document stays bare.
    Complain(text + "\nTry 'oskarenctl --help'.");
    if (m_json) {
        Document(EXIT_USAGE, {{"error", {{"kind", "usage"}, {"message", text}}}});
    }
}

// Only Ok counts as passed; all other outcomes, Skipped among them, count as failed. Quiet mode
// drops the lines of passed ports but keeps the closing count, and has no effect on JSON, which
// lists every port.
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
                WriteStandardOutput(PortText(result));
            }
        }
        WriteStandardOutput(std::to_string(passed) + " passed, " + std::to_string(failed) +
                            " failed\n");
        return;
    }
    // Starting from extra and setting ports and summary afterwards lets the results win over keys
    // of the same name.
    nlohmann::ordered_json fields = extra.is_object() ? extra : nlohmann::ordered_json::object();
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortResult& result : results) {
        ports.push_back(PortJson(result));
    }
    fields["ports"] = ports;
    fields["summary"] = {{"passed", passed}, {"failed", failed}};
    Document(code, fields);
}

// Text sent to standard error bypasses WriteStandardOutput, so losing it does not fail the run.
void Report::ResultLine(const PortResult& result, bool toErrors) const {
    if (toErrors) {
        std::cerr << PortText(result);
    } else {
        WriteStandardOutput(PortText(result));
    }
}

// Complains about each problem in turn, but the document's message is the first one alone, with
// the full list under problems. Without any problems the message is empty.
void Report::FileRefused(const std::string& file, const std::vector<FileProblem>& problems,
                         int code) const {
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    std::string first;
    for (const FileProblem& problem : problems) {
        const std::string where = problem.where.empty() ? "" : problem.where + ": ";
        const std::string text = file + ": " + where + problem.what;
        Complain(text);
        first = first.empty() ? text : first;
        listed.push_back({{"where", problem.where}, {"what", problem.what}});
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
            ports.push_back({{"port", platform::ComName(listing.entry.number)},
                             {"device", listing.entry.device},
                             {"byId", TextOrNull(listing.byId)},
                             {"product", TextOrNull(listing.entry.description)},
                             {"usbSerial", TextOrNull(listing.usbSerial)},
                             {"virtual", listing.entry.isVirtual},
                             {"heldBy", holders},
                             {"heldByComplete", listing.holdersComplete}});
        }
        Document(code, {{"ports", ports}});
        return;
    }
    // Fields are separated by tabs and left out when empty, so a field's position in the line is
    // not fixed; the words "virtual", "serial" and "held by" mark some of them. JSON keeps the
    // same keys for every port.
    for (const PortListing& listing : listings) {
        std::string line = platform::ComName(listing.entry.number) + "\t" + listing.entry.device;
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
        // Tells the reader that a line without "held by" does not prove the port is free.
        if (!listing.holdersComplete) {
            line += "\tother holders not looked for";
        }
        WriteStandardOutput(line + "\n");
    }
}

// Prints the settings alone, without the document head, in either mode. Flushing here lets the
// caller learn at once whether they were written.
bool Report::SettingsText(const nlohmann::ordered_json& settings) const {
    WriteStandardOutput(JsonText(settings, 2) + "\n");
    return StandardOutputWritten();
}

}  // namespace oskaren::ctl
