/*
 * Gives the window's default settings as a settings file, a JSON document or both, without running
 * a job on any port.
 */
#include "tools/oskarenctl/commands/defaults.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct DefaultsOptions {
    std::string outputFile;  // empty or "-": standard output
    bool force = false;      // --force: -o may replace a write-protected file
};

int RunDefaults(Run& run, const DefaultsOptions& options) {
    const GatewaySettings defaults = WindowDefaults();
    const bool json = run.Globals().json;
    // With --json and no file nothing is written here and saved is true, since the document below
    // carries the settings. With --json and -o both the file and the document are made.
    const bool saved = (!Run::ToFile(options.outputFile) && json) ||
                       run.Output(defaults, false, options.outputFile, options.force);
    const int code = saved ? EXIT_ALL_OK : EXIT_OUTPUT_FAILED;
    // The document comes out even when the file failed, and its code says so.
    if (json) {
        run.Reporter().Document(code, {{"settings", line::SettingsToJson(defaults, false)}});
    }
    return code;
}

}  // namespace

Runner SetupDefaults(CLI::App& command) {
    const auto options = std::make_shared<DefaultsOptions>();
    AddOutput(command, options->outputFile, options->force);
    return [options](Run& run) { return RunDefaults(run, *options); };
}

}  // namespace oskaren::ctl
