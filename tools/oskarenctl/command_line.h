#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace oskaren::ctl {

struct CommandRow;

// The name that stands for standard output as -o.
inline constexpr const char* STANDARD_OUTPUT_NAME = "-";

struct CtlOptions {
    const CommandRow* command = nullptr;  // the row of the command given
    std::vector<std::string> ports;       // the ports to work on; for clone, the targets
    std::string source;                   // read, diff and clone: the one gateway to read
    std::string inputFile;                // write -i FILE, diff FILE
    std::string outputFile;  // read and defaults -o FILE; empty or "-": standard output
    std::string logFile;     // --log FILE; empty: no log
    std::string traceFile;   // --trace FILE, "-": standard error; empty: no trace
    std::string runtimeDir;  // --runtime-dir DIR; empty: the default lookup
    bool json = false;
    bool quiet = false;  // -q: only the failed ports and the summary
    bool verify = true;
    bool onlyIfDifferent = false;
    bool strict = false;  // write, diff, station: a baud item at odds with its BTR pair is an error

    // btr
    std::string rate;         // RATE as typed, e.g. "83.333k", or BTR0 of a pair
    std::string btr1;         // BTR1 of a pair to decode; empty: RATE is a rate
    std::string samplePoint;  // --sample-point PCT as typed; empty: the CiA point
    int sjw = 1;
    bool tripleSampling = false;
    bool allPairs = false;  // --all: also the pairs that break a bit-timing rule

    // filter
    std::string filterAction;                 // "explain" or "make"
    std::string filterPort;                   // explain -i FILE --port A|B
    std::string filterMode = "single";        // explain --mode
    std::string frameFormat = "standard";     // explain --format
    std::vector<std::string> codeTexts;       // explain --code, once (single) or twice (dual)
    std::vector<std::string> maskTexts;       // explain --mask, likewise
    std::vector<std::string> idRanges;        // make --ids, e.g. "0x100-0x17F"
    std::vector<std::string> excludeRanges;   // make --exclude, likewise
    std::string rtr = "any";                  // make --rtr: any, data or remote
    std::vector<std::string> dataConditions;  // make --data, e.g. "1=0x12/0xF0"
    bool hex = false;                         // make: ids are hex without 0x too
    bool extended = false;                    // make --extended
    bool dual = false;                        // make --dual

    // station and the record
    std::vector<std::string> tags;  // --tag KEY=VALUE, for every line of the record
    bool scan = false;              // station: ask for each unit's id on standard input
    int count = 0;                  // station: stop after this many units; 0: until stopped
};

struct ParsedCommandLine {
    std::optional<CtlOptions> options;  // empty: exit with exitCode (help, version or error)
    int exitCode = 0;
    std::string error;  // the usage error, for the report; empty when there was none
    bool json = false;  // --json was given, so the error is wanted as a document too
};

// Parses argv as oskarenctl's command line, one subcommand per row of the command table. Help
// and version go to standard output; a usage error comes back in words, naming the nearest
// command for an unknown one. "help CMD" is "CMD --help".
ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv);

// The operands and options a row's arguments function adds to its subcommand.
void AddPorts(CLI::App& command, CtlOptions& options);          // PORT...
void AddSource(CLI::App& command, CtlOptions& options);         // PORT, into source
void AddInputOption(CLI::App& command, CtlOptions& options);    // -i FILE, required
void AddInputOperand(CLI::App& command, CtlOptions& options);   // FILE
void AddOutput(CLI::App& command, CtlOptions& options);         // -o FILE
void AddWriteFlags(CLI::App& command, CtlOptions& options);     // --no-verify, --if-different
void AddStrictFlag(CLI::App& command, CtlOptions& options);     // --strict
void AddTargets(CLI::App& command, CtlOptions& options);        // SOURCE TARGET...
void AddBtrArguments(CLI::App& command, CtlOptions& options);   // RATE --sample-point --sjw ...
void AddFilterActions(CLI::App& command, CtlOptions& options);  // explain ..., make ...

}  // namespace oskaren::ctl
