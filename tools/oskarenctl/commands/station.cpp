#include "tools/oskarenctl/commands/station.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "tools/oskarenctl/station_output.h"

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
    int unitRestartMs = line::STATION_UNIT_RESTART_MS;
    bool readBefore = false;
    std::vector<std::string> requiredTags;  // --require-tag KEY: each must be given with --tag
    bool selfTest = false;                  // --self-test
    std::string onUnit;                     // --on-unit CMD; empty: none
    int onUnitTimeoutMs = line::UNIT_COMMAND_TIMEOUT_MS;
    bool jsonLines = false;  // --json-lines: a JSON line per event
};

// The first required key that no --tag gives; empty when every one is given.
std::string MissingTag(const std::vector<std::string>& tags,
                       const std::vector<std::string>& required) {
    for (const std::string& key : required) {
        const bool given = std::any_of(tags.begin(), tags.end(), [&key](const std::string& tag) {
            return tag.size() > key.size() + 1 && tag.starts_with(key + "=");
        });
        if (!given) {
            return key;
        }
    }
    return "";
}

// Runs until --count units are done, the input of --scan ends, or SIGINT/SIGTERM; returns 0 when
// every unit passed, 5 when one failed, 3 for a refused settings file.
int RunStation(Run& run, const StationOptions& options) {
    if (options.jsonLines && run.Globals().json) {
        run.Reporter().UsageError(
            "--json and --json-lines are two forms of the station's output; give one");
        return EXIT_USAGE;
    }
    if (const std::string key = MissingTag(run.Globals().tags, options.requiredTags);
        !key.empty()) {
        run.Reporter().UsageError("the station needs --tag " + key + "=VALUE (--require-tag " +
                                  key + ")");
        return EXIT_USAGE;
    }
    // Every unit waits until the whole file has been checked.
    const std::optional<line::SettingsFile> file =
        run.LoadFileToSend(options.inputFile, options.strict);
    if (!file) {
        return EXIT_BAD_FILE;
    }
    // Started before the run-start line is written, so that the pusher takes it too.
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
    if (!run.Resolve(options.ports)) {
        return run.RefusedCode();
    }
    if (!line::Station::CatchStopSignals()) {
        run.Reporter().Complain("cannot catch signals");
        return EXIT_USAGE;
    }
    line::StationPlan plan{file->settings, options.onlyIfDifferent, options.scan, options.count,
                           run.Roots(),    run.Command().operation};
    plan.unitRestartMs = options.unitRestartMs;
    plan.readBefore = options.readBefore;
    plan.selfTest = options.selfTest;
    plan.onUnit = {line::CommandWords(options.onUnit), options.onUnitTimeoutMs, STDERR_FILENO};
    const StationForm form = run.Globals().json  ? StationForm::Document
                             : options.jsonLines ? StationForm::EventLines
                                                 : StationForm::Text;
    StationOutput output(run.Reporter(), form, run.Globals().quiet);
    StationTerminal terminal(run.Reporter(), output);
    line::Station station(plan, terminal, run.Records(), run.TraceForEach());
    output.Start();
    station.Run(options.ports);
    run.NoteLogFailed(!station.RecordWritten());
    const line::StationStop stop = line::Station::StopReason();
    const int failedCode = station.Failed() > 0 ? EXIT_GATEWAY_FAILED : EXIT_ALL_OK;
    // A unit configured but not recorded, or not shown, is a lost record, not a gateway fault.
    const bool lost = stop == line::StationStop::RecordFailed ||
                      stop == line::StationStop::OutputFailed || !station.RecordWritten();
    run.SetEnd({station.Passed() + station.Failed(), station.Passed(), station.Failed(),
                line::StationStopName(stop)});
    // The run-end line is written before the pusher's last try, so that it goes out too.
    const int ended = run.EndRecords(failedCode);
    const int code = lost ? EXIT_OUTPUT_FAILED : ended;
    std::optional<std::int64_t> unsent;
    if (pusher) {
        pusher->Stop();
        unsent = pusher->Unsent();
    }
    output.Totals({station.Passed(), station.Failed(), stop, unsent}, code);
    return code;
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
    command
        .add_option("--unit-restart", options->unitRestartMs,
                    "a unit may be silent this long after its write (restarting to apply it) "
                    "without being taken for gone; its read-back waits for it (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(0, 60000));
    command.add_flag("--read-before", options->readBefore,
                     "read each unit before the write, so that its record holds the SHA-256 of "
                     "the block it held");
    command
        .add_option("--require-tag", options->requiredTags,
                    "refuse to start unless --tag KEY=VALUE is given (an operator, an order); "
                    "may be given again")
        ->type_name("KEY");
    command.add_flag("--self-test", options->selfTest,
                     "run the gateway's channel self-test on each unit after its verify; a "
                     "faulty channel fails the unit");
    command
        .add_option("--on-unit", options->onUnit,
                    "run CMD for each unit once it is recorded, its record line on standard "
                    "input (split at blanks, no shell: use a script for more)")
        ->type_name("CMD")
        ->check([](const std::string& text) {
            return line::CommandWords(text).empty() ? std::string("names no program") : "";
        });
    command
        .add_option("--on-unit-timeout", options->onUnitTimeoutMs,
                    "stop the --on-unit command after this long (default 10000)")
        ->type_name("MS")
        ->check(CLI::Range(1, 600000));
    command.add_flag("--json-lines", options->jsonLines,
                     "print a JSON line per event on standard output (a unit, a port that waits, "
                     "a prompt...), the totals last; not with --json");
    return [options](Run& run) { return RunStation(run, *options); };
}

}  // namespace oskaren::ctl
