#include "tools/oskarenctl/commands/station.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/station/station.h"
#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/commands/station_terminal.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct StationOptions {
    std::string inputFile;
    std::vector<std::string> ports;
    bool scan = false;  // ask for each unit's id on standard input
    int count = 0;      // stop after this many units; 0: until stopped
    bool onlyIfDifferent = false;
};

// Runs until --count units are done, the input of --scan ends, or SIGINT/SIGTERM; returns 0 when
// every unit passed, 5 when one failed, 3 for a refused settings file.
int RunStation(Run& run, const StationOptions& options) {
    // Every unit waits until the whole file has been checked.
    const std::optional<line::SettingsFile> file = run.LoadFile(options.inputFile);
    if (!file) {
        return EXIT_BAD_FILE;
    }
    if (!run.Resolve(options.ports)) {
        return run.RefusedCode();
    }
    if (!line::Station::CatchStopSignals()) {
        run.Reporter().Complain("cannot catch signals");
        return EXIT_USAGE;
    }
    const line::StationPlan plan{file->settings, options.onlyIfDifferent,
                                 options.scan,   options.count,
                                 run.Roots(),    run.Command().operation};
    StationTerminal terminal(run.Reporter());
    line::Station station(plan, terminal, run.Records(), run.TraceForEach());
    station.Run(options.ports);
    run.NoteLogFailed(!station.RecordWritten());
    const line::StationStop stop = line::Station::StopReason();
    const int failedCode = station.Failed() > 0 ? EXIT_GATEWAY_FAILED : EXIT_ALL_OK;
    // A unit configured but not recorded, or not shown, is a lost record, not a gateway fault.
    const bool lost = stop == line::StationStop::RecordFailed ||
                      stop == line::StationStop::OutputFailed || !station.RecordWritten();
    const int code = lost ? EXIT_OUTPUT_FAILED : run.Finish(failedCode);
    run.SetEnd({station.Passed() + station.Failed(), station.Passed(), station.Failed(),
                line::StationStopName(stop)});
    run.Reporter().StationTotals({station.Passed(), station.Failed(), stop}, code);
    return code;
}

}  // namespace

Runner SetupStation(CLI::App& command) {
    const auto options = std::make_shared<StationOptions>();
    AddInputOption(command, options->inputFile);
    AddPorts(command, options->ports);
    command.add_flag("--scan", options->scan,
                     "ask for each unit's id on standard input (a barcode scanner and Enter)");
    command.add_option("--count", options->count, "stop after N units")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    command.add_flag("--if-different", options->onlyIfDifferent,
                     "read first and write only to units that hold other settings");
    return [options](Run& run) { return RunStation(run, *options); };
}

}  // namespace oskaren::ctl
