#include "tools/oskarenctl/commands/station.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/station/station.h"
#include "records/database.h"
#include "records/pusher.h"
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
    std::string pushUrl;  // --push URL: the record goes to this database too; empty: not
    bool strict = false;  // --strict
};

// Runs until --count units are done, the input of --scan ends, or SIGINT/SIGTERM; returns 0 when
// every unit passed, 5 when one failed, 3 for a refused settings file.
int RunStation(Run& run, const StationOptions& options) {
    // Every unit waits until the whole file has been checked.
    const std::optional<line::SettingsFile> file =
        run.LoadFileToSend(options.inputFile, options.strict);
    if (!file) {
        return EXIT_BAD_FILE;
    }
    if (!run.Resolve(options.ports)) {
        return EXIT_USAGE;
    }
    std::optional<records::BackgroundPusher> pusher;
    if (!options.pushUrl.empty()) {
        const std::optional<std::string> problem = records::UrlProblem(options.pushUrl);
        if (problem || run.Globals().logFile.empty()) {
            run.Reporter().Stopped(
                "usage",
                problem.value_or("--push needs --log FILE, where lines wait for the database"),
                EXIT_USAGE);
            return EXIT_USAGE;
        }
        pusher.emplace(run.Globals().logFile, options.pushUrl,
                       [&run](const std::string& text) { run.Reporter().Complain(text); });
        pusher->Start();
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
    std::optional<std::int64_t> unsent;
    if (pusher) {
        pusher->Stop();
        unsent = pusher->Unsent();
    }
    run.NoteLogFailed(!station.RecordWritten());
    const int code = station.Failed() > 0 ? EXIT_GATEWAY_FAILED : EXIT_ALL_OK;
    run.Reporter().StationTotals(station.Passed(), station.Failed(), run.Finish(code), unsent);
    return run.Finish(code);
}

}  // namespace

Runner SetupStation(CLI::App& command) {
    const auto options = std::make_shared<StationOptions>();
    AddInputOption(command, options->inputFile);
    AddPorts(command, options->ports);
    AddStrictFlag(command, options->strict);
    command.add_flag("--scan", options->scan,
                     "ask for each unit's id on standard input (a barcode scanner and Enter)");
    command.add_option("--count", options->count, "stop after N units")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    command.add_flag("--if-different", options->onlyIfDifferent,
                     "read first and write only to units that hold other settings");
    command
        .add_option("--push", options->pushUrl,
                    "also push the --log record to this PostgreSQL database in the background "
                    "(a connection URI; the password from ~/.pgpass or PGPASSWORD)")
        ->type_name("URL");
    return [options](Run& run) { return RunStation(run, *options); };
}

}  // namespace oskaren::ctl
