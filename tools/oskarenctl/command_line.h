#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oskaren::ctl {

enum class Command { Ports, Probe, SelfTest, Read, Write, Diff, Clone, Defaults };

struct CtlOptions {
    Command command = Command::Ports;
    std::vector<std::string> ports;  // the ports to work on; for clone, the targets
    std::string source;              // clone: the gateway to copy
    std::string inputFile;           // write -i FILE, diff FILE
    std::string outputFile;          // read and defaults -o FILE; empty: standard output
    std::string logFile;             // --log FILE; empty: no log
    std::string runtimeDir;          // --runtime-dir DIR; empty: the default lookup
    bool json = false;
    bool verify = true;
    bool onlyIfDifferent = false;
};

struct ParsedCommandLine {
    std::optional<CtlOptions> options;  // empty: exit with exitCode (help, version or error)
    int exitCode = 0;
};

// Parses argv as oskarenctl's command line. Help and version go to standard output, errors to
// standard error with a hint to --help.
ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv);

// The name a command has on the command line, e.g. "self-test".
const char* CommandName(Command command);

}  // namespace oskaren::ctl
