#pragma once

// A command's context, handed to each command's runner: its options, where ports are looked up,
// and its report.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/report.h"
#include "tools/oskarenctl/run_ports.h"
#include "tools/oskarenctl/settings_file.h"
#include "tools/oskarenctl/trace.h"

namespace oskaren::ctl {

class Run {
public:
    explicit Run(const CtlOptions& options);

    // Opens the log before any port is touched; false (and a complaint) when it cannot be.
    bool OpenLog();
    // The same for the trace.
    bool OpenTrace();

    // Resolves every name; false (and a complaint) when two of them are one device, since the
    // second would only find the port busy with the first.
    std::optional<std::vector<NamedPort>> Resolve(const std::vector<std::string>& names);

    // What writes port's exchanges into the trace; empty when there is no trace.
    ReasonedExchangeObserver TraceFor(const NamedPort& port);

    // Runs job on every port and logs each result under operation, by default the command's.
    std::vector<PortResult> RunJob(const std::vector<NamedPort>& ports, const PortJob& job,
                                   const char* operation = nullptr);

    // The exit status for these results, with a failed log counted in.
    int Finish(int code) const;

    // Reports the results as text or as one JSON document with extra's fields; a failed output
    // file makes the status EXIT_OUTPUT_FAILED.
    int Print(const std::vector<PortResult>& results, const nlohmann::ordered_json& extra,
              bool outputFailed = false);
    int Print(const std::vector<PortResult>& results);

    // Reads and checks the whole settings file; nothing when it is unfit (and reports why).
    std::optional<SettingsFile> LoadFile();
    // LoadFile for a file to be sent or compared, with a warning for each port whose baud item
    // names another rate than its BTR pair gives; with --strict such a port makes the file unfit.
    std::optional<SettingsFile> LoadFileToSend();

    // Whether -o names a file; without it, or with "-", the settings go to standard output.
    bool ToFile() const;

    // Writes the settings file to the -o file, replacing it whole, or to standard output; false
    // (and a complaint with the reason) when the file cannot be written.
    bool Output(const GatewaySettings& settings, bool withVersions);

    // Counts a failed log write into the exit status.
    void NoteLogFailed(bool failed) { m_logFailed |= failed; }

    const CtlOptions& Options() const { return m_options; }
    const platform::PortRoots& Roots() const { return m_roots; }
    const Report& Reporter() const { return m_report; }
    Report& Reporter() { return m_report; }

private:
    const CtlOptions& m_options;
    platform::PortRoots m_roots;
    Report m_report;
    Trace m_trace{m_report};
    bool m_logFailed = false;
};

}  // namespace oskaren::ctl
