/*
 * Declares the operands and options that several commands share and holds the steps that their
 * runs have in common. Each Add function binds an option to a field the caller owns, so that field
 * must stay alive until parsing has filled it. WriteJob turns parsed flags into a job, and
 * RunOnEach takes a job from port names to an exit status.
 */
#include "tools/oskarenctl/commands/operands.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

constexpr const char* PORT_HELP =
    "\"COM3\" (as the window numbers ports), a device path such as /dev/ttyUSB0, or a "
    "/dev/serial/by-id/ link";

}  // namespace

void AddPorts(CLI::App& command, std::vector<std::string>& ports) {
    command.add_option("PORT", ports, PORT_HELP)->required();
}

void AddSource(CLI::App& command, std::string& source) {
    command.add_option("PORT", source, PORT_HELP)->required();
}

void AddInputOption(CLI::App& command, std::string& inputFile) {
    command.add_option("-i,--input", inputFile, "the settings file")->required()->type_name("FILE");
}

void AddInputOperand(CLI::App& command, std::string& inputFile) {
    command.add_option("FILE", inputFile, "the settings file")->required();
}

void AddOutput(CLI::App& command, std::string& outputFile, bool& force) {
    command
        .add_option("-o,--output", outputFile,
                    "write the file here instead of standard output (- is standard output); "
                    "it is replaced whole, never written through a link to a file")
        ->type_name("FILE");
    command.add_flag("--force", force, "replace a write-protected file given as -o");
}

void AddTargets(CLI::App& command, std::string& source, std::vector<std::string>& targets) {
    // CLI11 fills positionals in the order they are declared, so SOURCE must come first: "COM3
    // COM4 COM5" gives the source COM3 and the targets COM4 and COM5.
    command.add_option("SOURCE", source, PORT_HELP)->required();
    command.add_option("TARGET", targets, PORT_HELP)->required();
}

void AddWriteFlags(CLI::App& command, WriteFlags& flags) {
    // The leading "!" makes CLI11 store false when the flag is given, so verify keeps its default
    // of true unless --no-verify appears.
    command.add_flag("!--no-verify", flags.verify,
                     "do not read the settings back to compare them after the write");
    command.add_flag("--if-different", flags.onlyIfDifferent,
                     "read first and write only to gateways that hold other settings");
}

void AddStrictFlag(CLI::App& command, bool& strict) {
    command.add_flag("--strict", strict,
                     "refuse a file whose baud item names another rate than its BTR pair gives "
                     "(exit 3, nothing sent) instead of warning");
}

line::PortJob WriteJob(const GatewaySettings& settings, const WriteFlags& flags) {
    const line::WritePlan plan{settings, flags.verify, flags.onlyIfDifferent};
    // The plan is captured by value, so the job does not depend on the caller's settings or flags
    // staying alive.
    return [plan](const line::NamedPort& port, const line::PortHooks& hooks) {
        return line::WritePort(port, plan, hooks);
    };
}

int RunOnEach(Run& run, const std::vector<std::string>& names, const line::PortJob& job) {
    // A refusal comes before RunJob, so the job then runs on none of the ports.
    const std::optional<std::vector<line::NamedPort>> ports = run.Resolve(names);
    if (!ports) {
        return run.RefusedCode();
    }
    return run.Print(run.RunJob(*ports, job));
}

int StopForUsage(Run& run, const std::string& text) {
    // The status goes into the report and back to the caller, so that a command can report and
    // leave in one return statement.
    run.Reporter().Stopped("usage", text, EXIT_USAGE);
    return EXIT_USAGE;
}

}  // namespace oskaren::ctl
