#include "tools/oskarenctl/commands/read.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

struct ReadOptions {
    std::string source;
    std::string outputFile;  // empty or "-": standard output
    bool force = false;      // --force: -o may replace a write-protected file
};

int RunRead(Run& run, const ReadOptions& options) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({options.source});
    if (!ports) {
        return run.RefusedCode();
    }
    const std::vector<PortResult> results = run.RunJob(*ports, ReadPort);
    const PortResult& result = results.front();
    const bool json = run.Globals().json;
    if (result.outcome != Outcome::Ok) {
        if (json) {
            return run.Print(results);
        }
        // Standard output carries only a settings file, so the failure goes to the error stream.
        run.Reporter().ResultLine(result, true);
        return run.Finish(ExitCodeOf(results));
    }
    const bool toFile = Run::ToFile(options.outputFile);
    // With --json standard output carries the document, which holds the settings.
    const bool saved =
        (!toFile && json) || run.Output(*result.settings, true, options.outputFile, options.force);
    if (json) {
        // What was read is reported even when its file could not be written.
        return run.Print(results, {{"settings", SettingsToJson(*result.settings, true)}}, !saved);
    }
    if (!saved) {
        return EXIT_OUTPUT_FAILED;
    }
    if (toFile) {
        run.Reporter().ResultLine(result, false);
    }
    return run.Finish(EXIT_ALL_OK);
}

}  // namespace

Runner SetupRead(CLI::App& command) {
    const auto options = std::make_shared<ReadOptions>();
    AddSource(command, options->source);
    AddOutput(command, options->outputFile, options->force);
    return [options](Run& run) { return RunRead(run, *options); };
}

}  // namespace oskaren::ctl
