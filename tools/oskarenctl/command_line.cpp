#include "tools/oskarenctl/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <utility>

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

struct Commands {
    CLI::App* ports;
    CLI::App* probe;
    CLI::App* selfTest;
    CLI::App* read;
    CLI::App* write;
    CLI::App* diff;
    CLI::App* clone;
    CLI::App* defaults;
};

void AddWriteFlags(CLI::App* command, CtlOptions& options) {
    command->add_flag("!--no-verify", options.verify,
                      "do not read the settings back to compare them after the write");
    command->add_flag("--if-different", options.onlyIfDifferent,
                      "read first and write only to gateways that hold other settings");
}

Commands AddCommands(CLI::App& app, CtlOptions& options) {
    Commands commands{};
    commands.ports = app.add_subcommand(
        "ports",
        "list what each COMn stands for: device, by-id name, USB product and serial "
        "number, virtual or not, and who holds it");

    commands.probe = app.add_subcommand("probe", "check that a gateway answers on each port");
    commands.probe->add_option("PORT", options.ports, PORT_HELP)->required();

    commands.selfTest = app.add_subcommand("self-test", "run each gateway's channel self-test");
    commands.selfTest->add_option("PORT", options.ports, PORT_HELP)->required();

    commands.read = app.add_subcommand("read", "read a gateway's settings into a settings file");
    commands.read->add_option("PORT", options.source, PORT_HELP)->required();
    commands.read->add_option("-o,--output", options.outputFile,
                              "write the file here instead of standard output");

    commands.write = app.add_subcommand(
        "write", "write a settings file to each gateway, reading it back to verify");
    commands.write->add_option("-i,--input", options.inputFile, "the settings file")->required();
    commands.write->add_option("PORT", options.ports, PORT_HELP)->required();
    AddWriteFlags(commands.write, options);

    commands.diff = app.add_subcommand(
        "diff", "show, field by field, what differs between a settings file and a gateway");
    commands.diff->add_option("FILE", options.inputFile, "the settings file")->required();
    commands.diff->add_option("PORT", options.source, PORT_HELP)->required();

    commands.clone = app.add_subcommand(
        "clone", "read one gateway and write its settings to the others, verifying each");
    commands.clone->add_option("SOURCE", options.source, PORT_HELP)->required();
    commands.clone->add_option("TARGET", options.ports, PORT_HELP)->required();
    AddWriteFlags(commands.clone, options);

    commands.defaults =
        app.add_subcommand("defaults", "the window's default configuration as a settings file");
    commands.defaults->add_option("-o,--output", options.outputFile,
                                  "write the file here instead of standard output");
    return commands;
}

}  // namespace

const char* CommandName(Command command) {
    switch (command) {
        case Command::Ports:
            return "ports";
        case Command::Probe:
            return "probe";
        case Command::SelfTest:
            return "self-test";
        case Command::Read:
            return "read";
        case Command::Write:
            return "write";
        case Command::Diff:
            return "diff";
        case Command::Clone:
            return "clone";
        case Command::Defaults:
            break;
    }
    return "defaults";
}

ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv) {
    CtlOptions options;
    CLI::App app(
        "Configures two-port CAN gateways over serial lines: back up, write with "
        "verify, clone, and check many gateways at once.",
        "oskarenctl");
    app.set_version_flag("--version", std::string("oskarenctl ") + OSKAREN_VERSION);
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
    const Commands commands = AddCommands(app, options);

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

    const std::pair<CLI::App*, Command> named[] = {
        {commands.ports, Command::Ports},       {commands.probe, Command::Probe},
        {commands.selfTest, Command::SelfTest}, {commands.read, Command::Read},
        {commands.write, Command::Write},       {commands.diff, Command::Diff},
        {commands.clone, Command::Clone},       {commands.defaults, Command::Defaults}};
    for (const auto& [command, which] : named) {
        if (command->parsed()) {
            options.command = which;
        }
    }
    return {options, EXIT_ALL_OK};
}

}  // namespace oskaren::ctl
