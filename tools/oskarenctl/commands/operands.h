#pragma once

// The operands and options that several commands share, each bound to a field of the command's
// own options, and the runs that several commands make.

#include <string>
#include <vector>

#include "line/ports/port_jobs.h"
#include "line/ports/run_ports.h"

namespace CLI {
class App;
}

namespace oskaren::ctl {

class Run;

void AddPorts(CLI::App& command, std::vector<std::string>& ports);        // PORT...
void AddSource(CLI::App& command, std::string& source);                   // PORT
void AddInputOption(CLI::App& command, std::string& inputFile);           // -i FILE, required
void AddInputOperand(CLI::App& command, std::string& inputFile);          // FILE
void AddOutput(CLI::App& command, std::string& outputFile, bool& force);  // -o FILE, --force
// SOURCE TARGET...
void AddTargets(CLI::App& command, std::string& source, std::vector<std::string>& targets);

struct WriteFlags {
    bool verify = true;
    bool onlyIfDifferent = false;
};
void AddWriteFlags(CLI::App& command, WriteFlags& flags);  // --no-verify, --if-different
// --strict: a settings file whose baud item names another rate than its BTR pair is refused.
void AddStrictFlag(CLI::App& command, bool& strict);

// The write of settings with flags, as a job for each port.
line::PortJob WriteJob(const GatewaySettings& settings, const WriteFlags& flags);

// Resolves names and runs job on each, then prints the results; returns the exit status.
int RunOnEach(Run& run, const std::vector<std::string>& names, const line::PortJob& job);

// Reports a usage error found in an operand's or option's value; returns EXIT_USAGE.
int StopForUsage(Run& run, const std::string& text);

}  // namespace oskaren::ctl
