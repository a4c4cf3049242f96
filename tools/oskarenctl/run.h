#pragma once

// A command's context, handed to each command's runner: the global options, where ports are
// looked up, its report, and the production record and trace of line/.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "line/ports/run_ports.h"
#include "line/record/record.h"
#include "line/record/trace.h"
#include "line/settings/settings_file.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/report.h"

namespace oskaren::ctl {

// The name that stands for standard output as -o.
inline constexpr const char* STANDARD_OUTPUT_NAME = "-";

class Run {
public:
    Run(const GlobalOptions& globals, const CommandRow& command);

    // Opens the log before any port is touched; false (and a complaint) when it cannot be.
    bool OpenLog();
    // The same for the trace.
    bool OpenTrace();

    // Resolves every name and writes the run-start line of the log and the trace, before any
    // port is touched; nothing (and a complaint) when two names are one device, since the
    // second would only find the port busy with the first, or when the log or the trace does
    // not take its line. RefusedCode() then gives the exit status.
    std::optional<std::vector<line::NamedPort>> Resolve(const std::vector<std::string>& names);
    int RefusedCode() const { return m_refusedCode; }

    // Logs one line per result and counts them into the run's totals; false when the log
    // cannot be written.
    bool LogResults(const std::vector<line::PortResult>& results, const char* operation);
    // The run's totals and why it ended, for the run-end line; by default the ports logged,
    // "done".
    void SetEnd(const line::RunEnd& end) { m_end = end; }
    // Writes the log's run-end line, once, for a run whose run-start line was written; returns
    // code as Finish does, with a failed write counted in.
    int EndRecords(int code);

    // What writes port's exchanges into the trace; empty when there is no trace.
    line::ReasonedExchangeObserver TraceFor(const line::NamedPort& port);
    // TraceFor for every port; empty when there is no trace.
    line::ExchangeObserverFor TraceForEach();

    // Runs job on every port and logs each result under operation, by default the command's.
    std::vector<line::PortResult> RunJob(const std::vector<line::NamedPort>& ports,
                                         const line::PortJob& job, const char* operation = nullptr);

    // The exit status for these results, with a failed log counted in.
    int Finish(int code) const;

    // Reports the results as text or as one JSON document with extra's fields; a failed output
    // file makes the status EXIT_OUTPUT_FAILED.
    int Print(const std::vector<line::PortResult>& results, const nlohmann::ordered_json& extra,
              bool outputFailed = false);
    int Print(const std::vector<line::PortResult>& results);

    // Reads and checks the whole settings file ("-": standard input), which the record then
    // names; nothing when it is unfit (and reports why, in the record too).
    std::optional<line::SettingsFile> LoadFile(const std::string& inputFile);
    // LoadFile for a file to be sent or compared, with a warning (in the report and the record)
    // for each port whose baud item names another rate than its BTR pair gives; with strict such
    // a port makes the file unfit.
    std::optional<line::SettingsFile> LoadFileToSend(const std::string& inputFile, bool strict);

    // Whether outputFile names a file; without it, or with "-", the settings go to standard
    // output.
    static bool ToFile(const std::string& outputFile);

    // Writes the settings file to outputFile, replacing it whole (a write-protected one only
    // with force), or to standard output; false (and a complaint with the reason) when the file
    // cannot be written.
    bool Output(const GatewaySettings& settings, bool withVersions, const std::string& outputFile,
                bool force);

    // Counts a failed log write into the exit status.
    void NoteLogFailed(bool failed) { m_logFailed |= failed; }

    const GlobalOptions& Globals() const { return m_globals; }
    const CommandRow& Command() const { return m_command; }
    const platform::PortRoots& Roots() const { return m_roots; }
    const Report& Reporter() const { return m_report; }
    line::Record& Records() { return m_record; }

private:
    // Reports a refused settings file and records it.
    void Refuse(const std::string& inputFile, const std::vector<line::FileProblem>& problems);

    const GlobalOptions& m_globals;
    const CommandRow& m_command;
    platform::PortRoots m_roots;
    Report m_report;
    line::Record m_record;
    line::Trace m_trace;
    bool m_logFailed = false;
    int m_refusedCode = 0;
    line::RunEnd m_end{0, 0, 0, "done"};
    bool m_endLogged = false;
};

}  // namespace oskaren::ctl
