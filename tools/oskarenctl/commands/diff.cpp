/*
 * Compares a settings file with the gateways on the given ports. The file is loaded first, so one
 * that is refused ends the command before any port name is resolved. RunOnEach then resolves the
 * names, runs the comparison on each port and prints the results.
 */
#include "tools/oskarenctl/commands/diff.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

struct DiffOptions {
    std::string inputFile;
    std::vector<std::string> ports;
    bool strict = false;  // --strict
};

int RunDiff(Run& run, const DiffOptions& options) {
    const std::optional<SettingsFile> file = run.LoadFileToSend(options.inputFile, options.strict);
    if (!file) {
        return EXIT_BAD_FILE;
    }
    const GatewaySettings settings = file->settings;
    // The job holds a reference to the local settings, so it must not be kept beyond this call.
    return RunOnEach(run, options.ports,
                     [&settings](const NamedPort& port, const PortHooks& hooks) {
                         return DiffPort(port, settings, hooks);
                     });
}

}  // namespace

Runner SetupDiff(CLI::App& command) {
    const auto options = std::make_shared<DiffOptions>();
    AddInputOperand(command, options->inputFile);
    AddPorts(command, options->ports);
    AddStrictFlag(command, options->strict);
    return [options](Run& run) { return RunDiff(run, *options); };
}

}  // namespace oskaren::ctl
