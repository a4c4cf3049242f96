#pragma once

// Everything oskarenctl prints or logs: the results as text or as one JSON document, the ports'
// listing, complaints, and the lines of the production log. Values come in typed and are
// formatted only here.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/serial/small_files.h"
#include "tools/oskarenctl/port_jobs.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/settings_file.h"

namespace oskaren::ctl {

// 0 when every port succeeded, else the exit code of the worst failure (see exit_codes.h).
int ExitCodeOf(const std::vector<PortResult>& results);

// "ok", "different", "not-opened" or "gateway-failed".
const char* OutcomeName(Outcome outcome);

// "COM3 (/dev/ttyUSB0): written and verified", then one indented line per difference.
std::string PortText(const PortResult& result);

// The port's entry in --json output.
nlohmann::ordered_json PortJson(const PortResult& result);

// One line of the production log: time, operation (probe, self-test, read, write, diff), port,
// device, USB serial number, versions and result; no trailing newline.
std::string LogLine(const std::string& operation, const PortResult& result,
                    std::chrono::system_clock::time_point when);

// One command's output: text for people, or with --json one document on standard output that
// names the command and its exit status; complaints go to standard error either way.
class Report {
public:
    Report(std::string command, bool json);

    // "oskarenctl: text" on standard error.
    void Complain(const std::string& text) const;

    // Opens the production log for appending; false (and a complaint) when it cannot be. It
    // must be a regular file, reached without following a link at its own name (one planted
    // in a shared folder would lead the record into another user's file); a device such as
    // /dev/full would only be found unwritable after the gateways were changed.
    bool OpenLog(const std::string& path);
    // Appends one line per result; false (and a complaint, once) when the log cannot be written.
    bool Log(const char* operation, const std::vector<PortResult>& results);

    // The results, each as PortText, or one document with the fields of extra and "ports".
    void Results(const std::vector<PortResult>& results, int code,
                 const nlohmann::ordered_json& extra) const;
    // One port's text line on standard output, or on standard error when standard output
    // carries a settings file.
    void ResultLine(const PortResult& result, bool toErrors) const;
    // The document with only the fields of extra (a command that worked on no port).
    void Document(int code, const nlohmann::ordered_json& extra) const;
    // A command that worked on no port: its text, or the document with these fields.
    void Answer(int code, const std::string& text, const nlohmann::ordered_json& fields) const;
    // A settings file that was refused: the complaint, and with --json its document.
    void FileRefused(const std::string& file, const FileProblem& problem, int code) const;
    // What `ports` shows: one line per COMn, or the document.
    void Ports(const std::vector<PortListing>& listings, int code) const;
    // A settings file on standard output.
    void SettingsText(const nlohmann::ordered_json& settings) const;

private:
    std::string m_command;
    bool m_json;
    std::string m_logPath;
    platform::Fd m_log;
    bool m_logFailed = false;
};

}  // namespace oskaren::ctl
