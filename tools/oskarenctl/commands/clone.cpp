/*
 * Reads the settings of one gateway and writes them to others, as two jobs: the write job is built
 * from the settings that the read job brought back, so it runs only after an Ok read. The results
 * of both, or skipped entries in place of the writes, go into one list that is printed and gives
 * the exit status. The options sit in a shared_ptr held by the runner, because parsing fills them
 * after the setup function has returned.
 */
#include "tools/oskarenctl/commands/clone.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/record/sha256.h"
#include "link/exchange_record.h"
#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

struct CloneOptions {
    std::string source;
    std::vector<std::string> targets;
    WriteFlags flags;
};

int RunClone(Run& run, const CloneOptions& options) {
    std::vector<std::string> names{options.source};
    names.insert(names.end(), options.targets.begin(), options.targets.end());
    // All names are resolved in one call, so a refusal ends the command before either job starts.
    std::optional<std::vector<NamedPort>> ports = run.Resolve(names);
    if (!ports) {
        return run.RefusedCode();
    }
    const std::vector<NamedPort> source{ports->front()};
    const std::vector<NamedPort> targets(ports->begin() + 1, ports->end());
    std::vector<PortResult> results =
        run.RunJob(source, ReadPort, ExchangeName(ExchangeKind::ReadParams));
    if (results.front().outcome == Outcome::Ok) {
        run.Records().Context().cloneSource = source.front().name;
        // Relies on an Ok read filling both readBlock and settings, which are dereferenced without
        // a test.
        run.Records().Context().cloneSourceSha256 = Sha256Hex(*results.front().readBlock);
        const std::vector<PortResult> written =
            run.RunJob(targets, WriteJob(*results.front().settings, options.flags));
        results.insert(results.end(), written.begin(), written.end());
    } else {
        // Each target is still accounted for, in the report and in the production record.
        std::vector<PortResult> skipped(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            skipped[i].port = targets[i];
            skipped[i].outcome = Outcome::Skipped;
            skipped[i].reason = "source-failed";
            skipped[i].message = "not written: the source " + source.front().name + " was not read";
        }
        // No job runs for these targets, so their results are logged here, under the command's own
        // operation.
        run.LogResults(skipped, run.Command().operation);
        results.insert(results.end(), skipped.begin(), skipped.end());
    }
    // The first entry is the source, the others the targets in the order given.
    return run.Print(results);
}

}  // namespace

Runner SetupClone(CLI::App& command) {
    const auto options = std::make_shared<CloneOptions>();
    AddTargets(command, options->source, options->targets);
    AddWriteFlags(command, options->flags);
    return [options](Run& run) { return RunClone(run, *options); };
}

}  // namespace oskaren::ctl
