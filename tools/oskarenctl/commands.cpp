/*
 * Maps a parsed command line to the work it asks for and to an exit status. RunCommand opens the
 * log and the trace, then calls the runner of the chosen row, and that runner uses the one Run for
 * its options, output and reporting. The port runners here resolve the names they were given
 * before a job starts, and write and diff load their settings file even before that. The btr,
 * filter and defaults runners start no port job: they compute an answer from the options, a
 * settings file or the window's defaults.
 */
#include "tools/oskarenctl/commands.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/bit_timing_search.h"
#include "model/config_form.h"
#include "model/filter_make.h"
#include "model/hex_text.h"
#include "tools/oskarenctl/can_input.h"
#include "tools/oskarenctl/can_report.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/report.h"
#include "tools/oskarenctl/run.h"
#include "tools/oskarenctl/run_ports.h"
#include "tools/oskarenctl/settings_file.h"
#include "tools/oskarenctl/sha256.h"
#include "tools/oskarenctl/station.h"

namespace oskaren::ctl {
namespace {

// The form is filled by SetDefaults alone: there are no controls to pull, and its texts are well
// formed, so no byte is ever rejected.
struct NoControls : HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(FormText, int) override {}
    void ShowNoSelection(FormIndex) override {}
};

int RunPorts(Run& run) {
    run.Reporter().Ports(ListPorts(run.Roots()), EXIT_ALL_OK);
    return EXIT_ALL_OK;
}

// Shared by probe, self-test and write. When the names do not resolve, no job runs on any port;
// otherwise the exit status is the one Print returns for the collected results.
int RunOnEach(Run& run, const PortJob& job) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve(run.Options().ports);
    if (!ports) {
        return EXIT_USAGE;
    }
    return run.Print(run.RunJob(*ports, job));
}

int RunProbe(Run& run) {
    return RunOnEach(run, ProbePort);
}

int RunSelfTest(Run& run) {
    return RunOnEach(run, SelfTestPort);
}

int RunRead(Run& run) {
    // The single source goes through the same list-based calls as the other commands, as a list of
    // one.
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({run.Options().source});
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<PortResult> results = run.RunJob(*ports, ReadPort);
    // Rests on RunJob returning a result for the one port, and on settings being filled whenever
    // the outcome is Ok, since it is dereferenced below.
    const PortResult& result = results.front();
    const bool json = run.Options().json;
    if (result.outcome != Outcome::Ok) {
        if (json) {
            return run.Print(results);
        }
        // Standard output carries only a settings file, so the failure goes to the error stream.
        run.Reporter().ResultLine(result, true);
        return run.Finish(ExitCodeOf(results));
    }
    // With --json standard output carries the document, which holds the settings.
    const bool saved = (!run.ToFile() && json) || run.Output(*result.settings, true);
    // With --json and no output file, saved is true without Output having been called. With --json
    // and a file, Output writes the file first, and a failure reaches Print as its last argument.
    if (json) {
        // What was read is reported even when its file could not be written.
        return run.Print(results, {{"settings", SettingsToJson(*result.settings, true)}}, !saved);
    }
    if (!saved) {
        return EXIT_OUTPUT_FAILED;
    }
    // Without an output file the settings themselves went to standard output, so no result line is
    // added to them.
    if (run.ToFile()) {
        run.Reporter().ResultLine(result, false);
    }
    return run.Finish(EXIT_ALL_OK);
}

PortJob WriteJob(const GatewaySettings& settings, const CtlOptions& options) {
    const WritePlan plan{settings, options.verify, options.onlyIfDifferent};
    // The plan is captured by value because the local one is gone when WriteJob returns, while the
    // job runs later, for one port after another or several.
    return [plan](const NamedPort& port, const PortHooks& hooks) {
        return WritePort(port, plan, hooks);
    };
}

int RunWrite(Run& run) {
    // Every port waits until the whole file has been checked.
    const std::optional<SettingsFile> file = run.LoadFile();
    // The file is judged before the port names, so when both are wrong the status is EXIT_BAD_FILE
    // (3), not EXIT_USAGE (2).
    if (!file) {
        return EXIT_BAD_FILE;
    }
    return RunOnEach(run, WriteJob(file->settings, run.Options()));
}

int RunDiff(Run& run) {
    const std::optional<SettingsFile> file = run.LoadFile();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    const std::optional<std::vector<NamedPort>> ports = run.Resolve(run.Options().ports);
    if (!ports) {
        return EXIT_USAGE;
    }
    // The lambda below holds a reference to this local, so RunJob must be done with the job by the
    // time it returns.
    const GatewaySettings settings = file->settings;
    return run.Print(run.RunJob(*ports, [&settings](const NamedPort& port, const PortHooks& hooks) {
        return DiffPort(port, settings, hooks);
    }));
}

int RunClone(Run& run) {
    // Source and targets are resolved in one call, so a bad target name stops the command before
    // the source is read. The source goes first and the split below relies on that order: COM3
    // cloned to COM4 and COM5 gives the list COM3, COM4, COM5, of which the first is read and the
    // other two are written.
    std::vector<std::string> names{run.Options().source};
    names.insert(names.end(), run.Options().ports.begin(), run.Options().ports.end());
    std::optional<std::vector<NamedPort>> ports = run.Resolve(names);
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<NamedPort> source{ports->front()};
    const std::vector<NamedPort> targets(ports->begin() + 1, ports->end());
    std::vector<PortResult> results = run.RunJob(source, ReadPort, "read");
    if (results.front().outcome == Outcome::Ok) {
        // The record gets the source's name and the hash of its block before the targets' job
        // starts, so both are in place while the targets are written. An Ok read must have filled
        // readBlock as well as settings.
        run.Reporter().Record().cloneSource = source.front().name;
        run.Reporter().Record().cloneSourceSha256 = Sha256Hex(*results.front().readBlock);
        const std::vector<PortResult> written =
            run.RunJob(targets, WriteJob(*results.front().settings, run.Options()));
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
        // No job runs for the skipped targets, so their log entries are made here, under the row's
        // own operation word. Log returns false on failure, hence the negation.
        run.NoteLogFailed(!run.Reporter().Log(run.Options().command->operation, skipped));
        results.insert(results.end(), skipped.begin(), skipped.end());
    }
    // The first entry is the source, the others the targets in the order given.
    return run.Print(results);
}

int RunBtr(Run& run) {
    const CtlOptions& options = run.Options();
    const std::optional<double> rate = ParseBitRate(options.rate);
    if (!rate) {
        run.Reporter().Stopped("usage",
                               "RATE \"" + options.rate +
                                   "\": expected a bit rate in bit/s such as 500000, 83.333k or 1M",
                               EXIT_USAGE);
        return EXIT_USAGE;
    }
    BtrRequest request;
    request.bitRate = *rate;
    // The option is a percentage and the request takes a fraction: 87.5 becomes 0.875. Without the
    // option the request keeps its own default.
    if (options.samplePoint) {
        request.samplePoint = *options.samplePoint / 100;
    }
    request.sjw = options.sjw;
    request.tripleSampling = options.tripleSampling;
    const std::vector<BtrCandidate> candidates = FindBitTimings(request);
    // A rate can be well formed and still be out of the controller's reach. That also ends as a
    // usage error, so BtrAnswer gets at least one candidate.
    if (candidates.empty()) {
        run.Reporter().Stopped("usage",
                               "no BTR0/BTR1 pair of the 16 MHz controller gives " + options.rate +
                                   " within 1 % with SJW " + std::to_string(options.sjw),
                               EXIT_USAGE);
        return EXIT_USAGE;
    }
    const Answer answer = BtrAnswer(request, candidates);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

// The port of a settings file to explain; nothing (and why) when the file or port is unfit.
std::optional<FilterSetting> FileFilter(Run& run) {
    // Checked before the file is loaded, so a missing --port is a usage error even if the file is
    // bad too. RunFilterExplain relies on this order when it picks the exit status.
    if (run.Options().filterPort.empty()) {
        run.Reporter().Stopped("usage", "filter explain -i FILE needs --port A or --port B",
                               EXIT_USAGE);
        return std::nullopt;
    }
    const std::optional<SettingsFile> file = run.LoadFile();
    if (!file) {
        return std::nullopt;
    }
    // Any other non-empty value selects port B.
    const bool a = run.Options().filterPort == "A";
    const PortSettings& port = a ? file->settings.portA : file->settings.portB;
    // The conversion below turns every format but standard into extended, so without this check an
    // unknown number would be explained as if it were extended.
    if (port.frameFormat != FRAME_STANDARD && port.frameFormat != FRAME_EXTENDED) {
        run.Reporter().Stopped("file",
                               run.Options().inputFile + ": " + (a ? "portA" : "portB") +
                                   ".frameFormat is " + std::to_string(port.frameFormat) +
                                   ", neither standard nor extended",
                               EXIT_BAD_FILE);
        return std::nullopt;
    }
    // As the window's write reads the texts: any filter mode but single is dual.
    return FilterSetting{
        {port.bytes.code, port.bytes.mask},
        port.filterMode == FILTER_SINGLE ? CanFilterMode::Single : CanFilterMode::Dual,
        port.frameFormat == FRAME_STANDARD ? CanFrameFormat::Standard : CanFrameFormat::Extended,
        port.noFilter == 1};
}

int RunFilterExplain(Run& run) {
    const CtlOptions& options = run.Options();
    std::optional<FilterSetting> setting;
    if (!options.inputFile.empty()) {
        setting = FileFilter(run);
        if (!setting) {
            // FileFilter reports the reason but returns no status, so the status is worked out
            // again here: an empty port option was the usage error, and anything else came from
            // the file. This must agree with the statuses FileFilter passes to Stopped.
            return options.filterPort.empty() ? EXIT_USAGE : EXIT_BAD_FILE;
        }
    } else {
        const CanFilterMode mode =
            options.filterMode == "single" ? CanFilterMode::Single : CanFilterMode::Dual;
        std::string problem;
        const std::optional<FilterBytes> bytes =
            FilterBytesFromTexts(options.codeTexts, options.maskTexts, mode, &problem);
        if (!bytes) {
            run.Reporter().Stopped(
                "usage", problem + " (or take a port from a file: -i FILE --port A)", EXIT_USAGE);
            return EXIT_USAGE;
        }
        // Bytes typed on the command line come with no noFilter flag. The last member stays empty
        // rather than false, which keeps "not known" apart from a file that says the filter is on.
        setting = FilterSetting{
            *bytes, mode,
            options.frameFormat == "standard" ? CanFrameFormat::Standard : CanFrameFormat::Extended,
            std::nullopt};
    }
    const Answer answer = ExplainAnswer(*setting);
    // ordered_json keeps insertion order, so "action" comes first and update appends the answer's
    // fields after it.
    nlohmann::ordered_json fields = {{"action", "explain"}};
    fields.update(answer.fields);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, fields);
    return EXIT_ALL_OK;
}

int RunFilterMake(Run& run) {
    const CtlOptions& options = run.Options();
    const CanFrameFormat format =
        options.extended ? CanFrameFormat::Extended : CanFrameFormat::Standard;
    std::vector<IdRange> ranges;
    // One unreadable text ends the command, and the ranges parsed before it are dropped, so no
    // filter is made for only part of the list.
    for (const std::string& text : options.idRanges) {
        const std::optional<IdRange> range = ParseIdRange(text, format);
        if (!range) {
            run.Reporter().Stopped("usage",
                                   "--ids \"" + text + "\": expected hex identifiers 0x0 to " +
                                       IdText(HighestId(format), format) +
                                       ", one or a range such as 0x100-0x17F",
                                   EXIT_USAGE);
            return EXIT_USAGE;
        }
        ranges.push_back(*range);
    }
    // Making a filter defaults to single mode, whereas explaining typed bytes takes any mode but
    // "single" as dual.
    const CanFilterMode mode = options.dual ? CanFilterMode::Dual : CanFilterMode::Single;
    const std::optional<MadeFilter> made = MakeFilter(ranges, mode, format);
    if (!made) {
        run.Reporter().Stopped("usage", "no identifiers to make a filter for", EXIT_USAGE);
        return EXIT_USAGE;
    }
    const Answer answer = MakeAnswer(*made, mode, format);
    nlohmann::ordered_json fields = {{"action", "make"}};
    fields.update(answer.fields);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, fields);
    return EXIT_ALL_OK;
}

int RunFilter(Run& run) {
    return run.Options().filterAction == "make" ? RunFilterMake(run) : RunFilterExplain(run);
}

int RunDefaults(Run& run) {
    const GatewaySettings defaults = WindowDefaults();
    const bool json = run.Options().json;
    const bool saved = (!run.ToFile() && json) || run.Output(defaults, false);
    // With --json the document is still printed when the output file could not be written, and it
    // carries this failing code.
    const int code = saved ? EXIT_ALL_OK : EXIT_OUTPUT_FAILED;
    if (json) {
        run.Reporter().Document(code, {{"settings", SettingsToJson(defaults, false)}});
    }
    return code;
}

// The rows hold plain function pointers, so a lambda used here must not capture anything. A lambda
// serves where a command needs several Add calls or none; a single one is named directly.
constexpr CommandRow COMMANDS[] = {
    {"ports",
     "list what each COMn stands for: device, by-id name, USB product and serial number, "
     "virtual or not, and who holds it",
     "", [](CLI::App&, CtlOptions&) {}, RunPorts},
    {"probe", "check that a gateway answers on each port", "probe", AddPorts, RunProbe},
    {"self-test", "run each gateway's channel self-test", "self-test", AddPorts, RunSelfTest},
    {"read", "read a gateway's settings into a settings file", "read",
     [](CLI::App& command, CtlOptions& options) {
         AddSource(command, options);
         AddOutput(command, options);
     },
     RunRead},
    {"write", "write a settings file to each gateway, reading it back to verify", "write",
     [](CLI::App& command, CtlOptions& options) {
         AddInputOption(command, options);
         AddPorts(command, options);
         AddWriteFlags(command, options);
     },
     RunWrite},
    {"diff", "show, field by field, what differs between a settings file and a gateway", "diff",
     [](CLI::App& command, CtlOptions& options) {
         AddInputOperand(command, options);
         AddPorts(command, options);
     },
     RunDiff},
    // Logs its source as "read" and its targets as "write".
    {"clone", "read one gateway and write its settings to the others, verifying each", "write",
     [](CLI::App& command, CtlOptions& options) {
         AddTargets(command, options);
         AddWriteFlags(command, options);
     },
     RunClone},
    {"defaults", "the window's default configuration as a settings file", "", AddOutput,
     RunDefaults},
    {"btr", "list the BTR0/BTR1 pairs of the 16 MHz controller that give a bit rate, best first",
     "", AddBtrArguments, RunBtr},
    {"filter", "explain an acceptance code and mask, or make one for a set of identifiers", "",
     AddFilterActions, RunFilter},
    {"station",
     "configure unit after unit on each fixture port: wait for a unit, write with verify, "
     "report PASS or FAIL, wait until it is gone",
     "write", AddStationArguments, RunStation},
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it and the row pointers
// taken from it.
std::span<const CommandRow> CommandTable() {
    return COMMANDS;
}

// The defaults take the path of a real write: the form's texts are packed into a block, which is
// then unpacked into settings. Changing SetDefaults therefore changes this result too. The call to
// value() needs a block to have been built, which holds as long as the default texts convert.
GatewaySettings WindowDefaults() {
    ConfigForm form;
    form.SetDefaults();
    NoControls hooks;
    return UnpackParamBlock(BuildWriteBlock(form, hooks).block.value());
}

// Both files are opened before the runner starts, so a log or trace that cannot be written stops
// the command before it does any work on a port. If the log fails, the trace is not tried.
// options.command must already point to a row.
int RunCommand(const CtlOptions& options) {
    Run run(options);
    if (!run.OpenLog() || !run.OpenTrace()) {
        return EXIT_OUTPUT_FAILED;
    }
    return options.command->run(run);
}

}  // namespace oskaren::ctl
