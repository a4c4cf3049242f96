#include "tools/oskarenctl/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <utility>
#include <vector>

#include "res/version.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

constexpr const char* PORT_HELP =
    "\"COM3\" (as the window numbers ports), a device path such as /dev/ttyUSB0, or a "
    "/dev/serial/by-id/ link";

constexpr const char* EXIT_STATUS_TEXT = R"(
Exit status:
  0  every port succeeded
  1  diff: the gateway holds other settings than the file
  2  usage error; nothing was opened
  3  the settings file cannot be read or is not valid; nothing was sent
  4  a port could not be opened (missing, busy, no permission); outranks 5
  5  a gateway failed: no answer, a write refused or not verified, a channel fault
  6  an output or log file could not be written
)";

}  // namespace

void AddPorts(CLI::App& command, CtlOptions& options) {
    command.add_option("PORT", options.ports, PORT_HELP)->required();
}

void AddSource(CLI::App& command, CtlOptions& options) {
    command.add_option("PORT", options.source, PORT_HELP)->required();
}

void AddInputOption(CLI::App& command, CtlOptions& options) {
    command.add_option("-i,--input", options.inputFile, "the settings file")->required();
}

void AddInputOperand(CLI::App& command, CtlOptions& options) {
    command.add_option("FILE", options.inputFile, "the settings file")->required();
}

void AddOutput(CLI::App& command, CtlOptions& options) {
    command.add_option("-o,--output", options.outputFile,
                       "write the file here instead of standard output");
}

void AddWriteFlags(CLI::App& command, CtlOptions& options) {
    command.add_flag("!--no-verify", options.verify,
                     "do not read the settings back to compare them after the write");
    command.add_flag("--if-different", options.onlyIfDifferent,
                     "read first and write only to gateways that hold other settings");
}

void AddTargets(CLI::App& command, CtlOptions& options) {
    command.add_option("SOURCE", options.source, PORT_HELP)->required();
    command.add_option("TARGET", options.ports, PORT_HELP)->required();
}

ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv) {
    CtlOptions options;
    CLI::App app(
        "Configures two-port CAN gateways over serial lines: back up, write with "
        "verify, clone, and check many gateways at once.",
        "oskarenctl");
    app.set_version_flag("--version", res::ProgramVersion("oskarenctl"));
    app.require_subcommand(1);
    // Global options may follow the command, as in "oskarenctl probe COM3 --json".
    app.fallthrough();
    app.footer(EXIT_STATUS_TEXT);
    app.add_flag("--json", options.json, "print a machine-readable result on standard output");
    app.add_option("--log", options.logFile,
                   "append one JSON line per port and operation to FILE, as a production record")
        ->type_name("FILE");
    app.add_option("--runtime-dir", options.runtimeDir,
                   "folder in which virtual gateways publish their ports (default oskaren in "
                   "$XDG_RUNTIME_DIR, else in /run/user/<uid>, each only when it is your own "
                   "folder closed to other users, else ~/.oskaren)")
        ->type_name("DIR");
    std::vector<std::pair<CLI::App*, const CommandRow*>> subcommands;
    for (const CommandRow& row : CommandTable()) {
        CLI::App* command = app.add_subcommand(row.name, row.help);
        row.arguments(*command, options);
        subcommands.emplace_back(command, &row);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);
            return {std::nullopt, EXIT_ALL_OK};
        }
        std::cerr << "oskarenctl: " << error.what() << "\nTry 'oskarenctl --help'.\n";
        return {std::nullopt, EXIT_USAGE};
    }

    for (const auto& [command, row] : subcommands) {
        if (command->parsed()) {
            options.command = row;
        }
    }
    return {options, EXIT_ALL_OK};
}

}  // namespace oskaren::ctl
