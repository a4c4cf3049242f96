#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace oskaren::ctl {

struct CommandRow;

struct CtlOptions {
    const CommandRow* command = nullptr;  // the row of the command given
    std::vector<std::string> ports;       // the ports to work on; for clone, the targets
    std::string source;                   // read, diff and clone: the one gateway to read
    std::string inputFile;                // write -i FILE, diff FILE
    std::string outputFile;               // read and defaults -o FILE; empty: standard output
    std::string logFile;                  // --log FILE; empty: no log
    std::string runtimeDir;               // --runtime-dir DIR; empty: the default lookup
    bool json = false;
    bool verify = true;
    bool onlyIfDifferent = false;
};

struct ParsedCommandLine {
    std::optional<CtlOptions> options;  // empty: exit with exitCode (help, version or error)
    int exitCode = 0;
};

// Parses argv as oskarenctl's command line, one subcommand per row of the command table. Help
// and version go to standard output, errors to standard error with a hint to --help.
ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv);

// The operands and options a row's arguments function adds to its subcommand.
void AddPorts(CLI::App& command, CtlOptions& options);         // PORT...
void AddSource(CLI::App& command, CtlOptions& options);        // PORT, into source
void AddInputOption(CLI::App& command, CtlOptions& options);   // -i FILE, required
void AddInputOperand(CLI::App& command, CtlOptions& options);  // FILE
void AddOutput(CLI::App& command, CtlOptions& options);        // -o FILE
void AddWriteFlags(CLI::App& command, CtlOptions& options);    // --no-verify, --if-different
void AddTargets(CLI::App& command, CtlOptions& options);       // SOURCE TARGET...

}  // namespace oskaren::ctl
