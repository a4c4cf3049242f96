#include "tools/oskarenctl/command_line.h"

#include <CLI/CLI.hpp>
#include <cctype>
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

// KEY=VALUE: a key of letters, digits, '_', '.' or '-', a value of printable ASCII; both short,
// since every line of the record carries them.
std::string CheckTag(const std::string& tag) {
    constexpr std::size_t KEY_MAX = 32;
    constexpr std::size_t VALUE_MAX = 128;
    const std::size_t equals = tag.find('=');
    if (equals == std::string::npos || equals == 0 || equals > KEY_MAX ||
        tag.size() - equals - 1 > VALUE_MAX) {
        return "a tag is KEY=VALUE, a key of up to 32 and a value of up to 128 characters";
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        const bool keyChar = std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-';
        if (i < equals ? !keyChar : (c < 0x20 || c > 0x7E)) {
            return "a tag's key is letters, digits, '_', '.' and '-', its value printable ASCII";
        }
    }
    return {};
}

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
                       "write the file here instead of standard output (- is standard output); "
                       "it is replaced whole, never written through a link");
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

void AddBtrArguments(CLI::App& command, CtlOptions& options) {
    command
        .add_option("RATE", options.rate,
                    "the bit rate in bit/s, with k or M for thousands or millions: 83.333k")
        ->required();
    command
        .add_option("--sample-point", options.samplePoint,
                    "the wanted sample point in percent (default 87.5 up to 800k, 75 above)")
        ->type_name("PCT")
        ->check(CLI::Range(1.0, 99.0));
    command.add_option("--sjw", options.sjw, "the synchronisation jump width, 1 to 4 quanta")
        ->type_name("N")
        ->check(CLI::Range(1, 4));
    command.add_flag("--triple-sampling", options.tripleSampling,
                     "sample each bit three times (BTR1 bit 7), as some presets do");
}

void AddFilterActions(CLI::App& command, CtlOptions& options) {
    command.require_subcommand(1);
    CLI::App* explain = command.add_subcommand(
        "explain", "say which identifiers a port's acceptance code and mask let through");
    explain->callback([&options] { options.filterAction = "explain"; });
    CLI::Option* input =
        explain
            ->add_option("-i,--input", options.inputFile, "a settings file to take the port from")
            ->type_name("FILE");
    explain->add_option("--port", options.filterPort, "the settings file's port")
        ->check(CLI::IsMember({"A", "B"}))
        ->needs(input);
    const auto field = [&](const char* name, std::string& value, const char* help,
                           std::vector<std::string> allowed) {
        explain->add_option(name, value, help)->check(CLI::IsMember(allowed))->excludes(input);
    };
    field("--mode", options.filterMode, "single or dual filter (default single)",
          {"single", "dual"});
    field("--format", options.frameFormat, "standard or extended frames (default standard)",
          {"standard", "extended"});
    explain
        ->add_option("--code", options.codeTexts,
                     "the acceptance code as the window shows it: \"00 00 00 01\"; for dual "
                     "filters twice, \"12 34\" then \"56 78\"")
        ->excludes(input);
    explain->add_option("--mask", options.maskTexts, "the acceptance mask, as --code")
        ->excludes(input);

    CLI::App* make = command.add_subcommand(
        "make", "give the acceptance code and mask that let through these identifiers");
    make->callback([&options] { options.filterAction = "make"; });
    make->add_option("--ids", options.idRanges,
                     "an identifier or a range of them in hex, 0x123 or 0x100-0x17F; repeatable")
        ->type_name("RANGE")
        ->required();
    make->add_flag("--extended", options.extended, "29-bit identifiers (default 11-bit)");
    make->add_flag("--dual", options.dual, "two filters (default one)");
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
    app.add_option("--tag", options.tags,
                   "copy KEY=VALUE (operator, station, order...) into every line of the --log "
                   "record; repeatable")
        ->type_name("KEY=VALUE")
        ->check(CheckTag);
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
