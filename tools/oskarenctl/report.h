#pragma once

// Everything oskarenctl prints or logs: the results as text or as one JSON document, the ports'
// listing, complaints, and the lines of the production log. Values come in typed and are
// formatted only here.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial/small_files.h"
#include "tools/oskarenctl/port_jobs.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/settings_file.h"

namespace oskaren::ctl {

// The text, or null for an empty one: a value the JSON output and the records do not know.
nlohmann::ordered_json TextOrNull(const std::string& text);

// Flushes standard output; false (and a complaint, once) when it has not taken everything
// printed, as on a full disk.
bool StandardOutputWritten();

// 0 when every port succeeded, else the exit code of the worst failure (see exit_codes.h).
int ExitCodeOf(const std::vector<PortResult>& results);

// "ok", "different", "not-opened" or "gateway-failed".
const char* OutcomeName(Outcome outcome);

// "COM3 (/dev/ttyUSB0): written and verified", then one indented line per difference.
std::string PortText(const PortResult& result);

// The port's entry in --json output.
nlohmann::ordered_json PortJson(const PortResult& result);

// What every line of one invocation's production record shares.
struct RecordContext {
    std::string command;
    std::string runId;
    std::string host;
    std::vector<std::pair<std::string, std::string>> tags;  // --tag KEY=VALUE, in order given
    std::string settingsFile;                               // -i FILE; empty: none
    // clone: the port read and the SHA-256 of the block it gave; empty: not a clone's write.
    std::string cloneSource;
    std::string cloneSourceSha256;
    std::vector<std::string> warnings;  // about the settings file, as Report::Warn gave them
};

// The station's own facts about a unit.
struct UnitRecord {
    int number = 0;
    std::string unitId;  // from --scan; empty: not scanned
};

// One line of the production record (docs/record.md): who and where, when, which unit, what was
// written and the result; no trailing newline.
std::string LogLine(const std::string& operation, const PortResult& result,
                    const RecordContext& context, const UnitRecord* unit = nullptr);

// The record's line for a settings file that was refused before any port was touched.
std::string RefusedFileLogLine(const std::string& operation, const FileProblem& problem,
                               const RecordContext& context,
                               std::chrono::system_clock::time_point when);

// One unit as the station reports it.
struct StationUnit {
    int number = 0;
    const PortResult* result = nullptr;
    std::string unitId;
    int passed = 0;  // the totals with this unit counted
    int failed = 0;
};

// "#17 COM5 PASS 0.71 s fw 0102 id A123"; a failure gives its reason word and message.
std::string StationUnitText(const StationUnit& unit);

// One command's output: text for people, or with --json one document on standard output that
// names the command and its exit status; complaints go to standard error either way.
class Report {
public:
    // command is empty when the command line named none; quiet (-q) leaves out the ports that
    // succeeded.
    Report(std::string command, bool json, bool quiet = false);

    // "oskarenctl: text" on standard error.
    void Complain(const std::string& text) const;
    // "oskarenctl: warning: text" on standard error; the text also goes into the document's
    // "warnings" and into every later line of the record.
    void Warn(const std::string& text);

    // Opens the production log for appending; false (and a complaint) when it cannot be. It
    // must be a regular file, reached without following a link at its own name (one planted
    // in a shared folder would lead the record into another user's file); a device such as
    // /dev/full would only be found unwritable after the gateways were changed.
    bool OpenLog(const std::string& path);
    void SetRecord(RecordContext context) { m_record = std::move(context); }
    RecordContext& Record() { return m_record; }
    // Appends one line per result; false (and a complaint, once) when the log cannot be written.
    bool Log(const char* operation, const std::vector<PortResult>& results);
    // The station's line for one unit, flushed to the disk before it returns.
    bool LogUnit(const char* operation, const PortResult& result, const UnitRecord& unit);

    // The station: one unit's line (or JSON line), its totals at the end, and --scan's prompt.
    void StationUnitLine(const StationUnit& unit, bool terminal, bool colour) const;
    void StationTotals(int passed, int failed, int code) const;
    void ScanPrompt(const std::string& port) const;

    // The results, each as PortText, then the summary ("16 passed, 0 failed"), or one document
    // with the fields of extra, "ports" and "summary".
    void Results(const std::vector<PortResult>& results, int code,
                 const nlohmann::ordered_json& extra) const;
    // One port's text line on standard output, or on standard error when standard output
    // carries a settings file.
    void ResultLine(const PortResult& result, bool toErrors) const;
    // The one document of every outcome: formatVersion, tool, version, command, exitCode and
    // ports (empty when no port was worked on), then the fields of extra.
    void Document(int code, const nlohmann::ordered_json& extra) const;
    // A command that worked on no port: its text, or the document with these fields.
    void Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const;
    // A run that stopped before any port: the complaint, and with --json the document with an
    // "error" of this kind ("usage", "log", ...) and message.
    void Stopped(const std::string& kind, const std::string& text, int code) const;
    // A usage error: the complaint with a hint to --help, and with --json its document.
    void UsageError(const std::string& text) const;
    // A settings file that was refused: one complaint per problem, the record's line, and with
    // --json its document.
    void FileRefused(const char* operation, const std::string& file,
                     const std::vector<FileProblem>& problems, int code);
    // What `ports` shows: one line per COMn, or the document.
    void Ports(const std::vector<PortListing>& listings, int code) const;
    // A settings file on standard output, flushed; false (and a complaint) when it was not taken.
    bool SettingsText(const nlohmann::ordered_json& settings) const;

private:
    std::string m_command;
    bool m_json;
    // The lines go out in one write() to a file opened O_APPEND, so the lines of processes
    // that share the log never tear or interleave.
    bool AppendLines(const std::string& lines);

    bool m_quiet;
    std::vector<std::string> m_warnings;
    std::string m_logPath;
    platform::Fd m_log;
    bool m_logFailed = false;
    RecordContext m_record;
};

}  // namespace oskaren::ctl
