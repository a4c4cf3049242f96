#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

// The options every command takes, before or after its name.
struct GlobalOptions {
    bool json = false;
    bool quiet = false;             // -q: only the failed ports and the summary
    std::string logFile;            // --log FILE; empty: no log
    std::string traceFile;          // --trace FILE, "-": standard error; empty: no trace
    std::string runtimeDir;         // --runtime-dir DIR; empty: the default lookup
    std::vector<std::string> tags;  // --tag KEY=VALUE, for every line of the record
};

// A command line that names a command to run.
struct Invocation {
    GlobalOptions globals;
    const CommandRow* command = nullptr;  // the row of the command given
    Runner run;                           // the command, bound to its own options
};

struct ParsedCommandLine {
    std::optional<Invocation> invocation;  // empty: exit with exitCode (help, version or error)
    int exitCode = 0;
    std::string error;  // the usage error, for the report; empty when there was none
    bool json = false;  // --json was given, so the error is wanted as a document too
};

// Parses argv as oskarenctl's command line, one subcommand per row of the command table. Help
// and version go to standard output; a usage error comes back in words, naming the nearest
// command for an unknown one. "help CMD" is "CMD --help".
ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv);

// The words the command line takes, as the table makes them: what the bash completion and the
// manual's command list are checked against.
struct CommandWords {
    std::string name;  // "read"; an action of a command as "filter explain"
    std::vector<std::vector<std::string>> options;  // each option's spellings; no --help
};
struct CommandLineWords {
    std::vector<std::vector<std::string>> globals;  // --help and --version included
    std::vector<CommandWords> commands;             // in the table's order
};
CommandLineWords TableWords();

}  // namespace oskaren::ctl
