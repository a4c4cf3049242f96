#include "tools/oskarenctl/commands/write.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct WriteOptions {
    std::string inputFile;
    std::vector<std::string> ports;
    WriteFlags flags;
    bool strict = false;  // --strict
};

int RunWrite(Run& run, const WriteOptions& options) {
    // Every port waits until the whole file has been checked.
    const std::optional<line::SettingsFile> file =
        run.LoadFileToSend(options.inputFile, options.strict);
    if (!file) {
        return EXIT_BAD_FILE;
    }
    return RunOnEach(run, options.ports, WriteJob(file->settings, options.flags));
}

}  // namespace

Runner SetupWrite(CLI::App& command) {
    const auto options = std::make_shared<WriteOptions>();
    AddInputOption(command, options->inputFile);
    AddPorts(command, options->ports);
    AddWriteFlags(command, options->flags);
    AddStrictFlag(command, options->strict);
    return [options](Run& run) { return RunWrite(run, *options); };
}

}  // namespace oskaren::ctl
