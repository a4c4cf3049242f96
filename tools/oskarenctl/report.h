#pragma once

// Everything oskarenctl prints: the results as text or as one JSON document, the ports'
// listing, the station's lines and complaints. Values come in typed and are formatted only here;
// the production record is line/'s.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "line/ports/port_jobs.h"
#include "line/ports/port_lookup.h"
#include "line/settings/settings_file.h"
#include "line/station/station.h"

namespace oskaren::ctl {

// Writes text to standard output through stdio, where CLI11's help also goes, so that one flush
// settles both; a failure is kept for StandardOutputWritten.
void WriteStandardOutput(const std::string& text);

// Flushes standard output; false (and a complaint, once) when it has not taken everything
// printed, as on a full disk.
bool StandardOutputWritten();

// 0 when every port succeeded, else the exit code of the worst failure (see exit_codes.h).
int ExitCodeOf(const std::vector<line::PortResult>& results);

// "COM3 (/dev/ttyUSB0): written and verified", then one indented line per difference.
std::string PortText(const line::PortResult& result);

// The port's entry in --json output.
nlohmann::ordered_json PortJson(const line::PortResult& result);

// "#17 COM5 PASS 0.71 s fw 0102 id A123"; a failure gives its reason word and message, a
// repeated id the unit it repeats (", retest of #4").
std::string StationUnitText(const line::StationUnit& unit);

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
    // "warnings".
    void Warn(const std::string& text);

    // The results, each as PortText, then the summary ("16 passed, 0 failed"), or one document
    // with the fields of extra, "ports" and "summary".
    void Results(const std::vector<line::PortResult>& results, int code,
                 const nlohmann::ordered_json& extra) const;
    // One port's text line on standard output, or on standard error when standard output
    // carries a settings file.
    void ResultLine(const line::PortResult& result, bool toErrors) const;
    // The one document of every outcome: formatVersion, tool, version, command, exitCode and
    // ports (empty when no port was worked on), then the fields of extra.
    void Document(int code, const nlohmann::ordered_json& extra) const;
    // The document's first fields, formatVersion to command, for one printed piece by piece.
    nlohmann::ordered_json DocumentHead() const;
    // What Warn was given, for the document.
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // A command that worked on no port: its text, or the document with these fields.
    void Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const;
    // A run that stopped before any port: the complaint, and with --json the document with an
    // "error" of this kind ("usage", "log", ...) and message.
    void Stopped(const std::string& kind, const std::string& text, int code) const;
    // A usage error: the complaint with a hint to --help, and with --json its document.
    void UsageError(const std::string& text) const;
    // A settings file that was refused: one complaint per problem, and with --json its document.
    void FileRefused(const std::string& file, const std::vector<line::FileProblem>& problems,
                     int code) const;
    // What `ports` shows: one line per COMn, or the document.
    void Ports(const std::vector<line::PortListing>& listings, int code) const;
    // A settings file on standard output, flushed; false (and a complaint) when it was not taken.
    bool SettingsText(const nlohmann::ordered_json& settings) const;

private:
    std::string m_command;
    bool m_json;
    bool m_quiet;
    std::vector<std::string> m_warnings;
};

}  // namespace oskaren::ctl
