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
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({run.Options().source});
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<PortResult> results = run.RunJob(*ports, ReadPort);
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
    if (json) {
        // What was read is reported even when its file could not be written.
        return run.Print(results, {{"settings", SettingsToJson(*result.settings, true)}}, !saved);
    }
    if (!saved) {
        return EXIT_OUTPUT_FAILED;
    }
    if (run.ToFile()) {
        run.Reporter().ResultLine(result, false);
    }
    return run.Finish(EXIT_ALL_OK);
}

PortJob WriteJob(const GatewaySettings& settings, const CtlOptions& options) {
    const WritePlan plan{settings, options.verify, options.onlyIfDifferent};
    return [plan](const NamedPort& port, const PortHooks& hooks) {
        return WritePort(port, plan, hooks);
    };
}

int RunWrite(Run& run) {
    // Every port waits until the whole file has been checked.
    const std::optional<SettingsFile> file = run.LoadFileToSend();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    return RunOnEach(run, WriteJob(file->settings, run.Options()));
}

int RunDiff(Run& run) {
    const std::optional<SettingsFile> file = run.LoadFileToSend();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    const std::optional<std::vector<NamedPort>> ports = run.Resolve(run.Options().ports);
    if (!ports) {
        return EXIT_USAGE;
    }
    const GatewaySettings settings = file->settings;
    return run.Print(run.RunJob(*ports, [&settings](const NamedPort& port, const PortHooks& hooks) {
        return DiffPort(port, settings, hooks);
    }));
}

int RunClone(Run& run) {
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
        run.NoteLogFailed(!run.Reporter().Log(run.Options().command->operation, skipped));
        results.insert(results.end(), skipped.begin(), skipped.end());
    }
    // The first entry is the source, the others the targets in the order given.
    return run.Print(results);
}

int StopForUsage(Run& run, const std::string& text) {
    run.Reporter().Stopped("usage", text, EXIT_USAGE);
    return EXIT_USAGE;
}

int RunBtrDecode(Run& run) {
    const CtlOptions& options = run.Options();
    const std::optional<std::uint8_t> btr0 = ParseBtrByte(options.rate);
    const std::optional<std::uint8_t> btr1 = ParseBtrByte(options.btr1);
    if (!btr0 || !btr1) {
        return StopForUsage(run, "BTR0 BTR1 \"" + options.rate + " " + options.btr1 +
                                     "\": expected two hex bytes such as 00 1C");
    }
    const Answer answer = BtrDecodeAnswer({*btr0, *btr1});
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

int RunBtr(Run& run) {
    const CtlOptions& options = run.Options();
    if (!options.btr1.empty()) {
        return RunBtrDecode(run);
    }
    const std::string& typed = options.rate;
    const std::optional<double> rate = ParseBitRate(typed);
    if (!rate) {
        return StopForUsage(run,
                            "RATE \"" + typed +
                                "\": expected a bit rate in bit/s such as 500000, 83.333k or 1M, "
                                "a baud item such as 500Kbps, or two bytes BTR0 BTR1 to decode");
    }
    switch (RateProblem(*rate)) {
        case BtrRateProblem::AboveMaximum:
            return StopForUsage(run, "RATE \"" + typed +
                                         "\": above 1 Mbit/s, where classical CAN and the "
                                         "SJA1000-type controller stop");
        case BtrRateProblem::BelowMinimum:
            return StopForUsage(run, "no BTR0/BTR1 pair of the 16 MHz controller gives " + typed +
                                         ": it reaches 5 kbit/s to 1 Mbit/s");
        case BtrRateProblem::None:
            break;
    }
    BtrRequest request;
    request.bitRate = *rate;
    if (!options.samplePoint.empty()) {
        const std::optional<double> percent = ParseSamplePoint(options.samplePoint);
        if (!percent) {
            return StopForUsage(run, "--sample-point \"" + options.samplePoint +
                                         "\": expected a percentage from 1 to 99 such as 87.5 or "
                                         "87.5%");
        }
        request.samplePoint = *percent / 100;
    }
    request.sjw = options.sjw;
    request.tripleSampling = options.tripleSampling;
    const std::vector<BtrCandidate> candidates = FindBitTimings(request);
    if (candidates.empty()) {
        return StopForUsage(run, "no BTR0/BTR1 pair of the 16 MHz controller gives " + typed +
                                     " within 1 % with SJW " + std::to_string(options.sjw));
    }
    const Answer answer = BtrAnswer(request, candidates, options.allPairs);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

// The port of a settings file to explain; nothing (and why) when the file or port is unfit.
std::optional<FilterSetting> FileFilter(Run& run) {
    if (run.Options().filterPort.empty()) {
        run.Reporter().Stopped("usage", "filter explain -i FILE needs --port A or --port B",
                               EXIT_USAGE);
        return std::nullopt;
    }
    const std::optional<SettingsFile> file = run.LoadFile();
    if (!file) {
        return std::nullopt;
    }
    const bool a = run.Options().filterPort == "A";
    const PortSettings& port = a ? file->settings.portA : file->settings.portB;
    const auto refuse = [&](const char* field, int value, const char* names) {
        run.Reporter().Stopped("file",
                               run.Options().inputFile + ": " + (a ? "portA" : "portB") + "." +
                                   field + " is " + std::to_string(value) + ", neither " + names,
                               EXIT_BAD_FILE);
    };
    if (port.frameFormat != FRAME_STANDARD && port.frameFormat != FRAME_EXTENDED) {
        refuse("frameFormat", port.frameFormat, "standard nor extended");
        return std::nullopt;
    }
    // The window's write would read the dual texts for any mode but single, but what the
    // gateway makes of such a mode is not known.
    if (port.filterMode != FILTER_SINGLE && port.filterMode != FILTER_DUAL) {
        refuse("filterMode", port.filterMode, "single nor dual");
        return std::nullopt;
    }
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
        setting = FilterSetting{
            *bytes, mode,
            options.frameFormat == "standard" ? CanFrameFormat::Standard : CanFrameFormat::Extended,
            std::nullopt};
    }
    const Answer answer = ExplainAnswer(*setting);
    nlohmann::ordered_json fields = {{"action", "explain"}};
    fields.update(answer.fields);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, fields);
    return EXIT_ALL_OK;
}

// The ranges of --ids or --exclude; nothing (and why) when one does not read.
std::optional<std::vector<IdRange>> IdRanges(Run& run, const char* option,
                                             const std::vector<std::string>& texts,
                                             CanFrameFormat format) {
    std::vector<IdRange> ranges;
    for (const std::string& text : texts) {
        std::string problem;
        const std::optional<IdRange> range =
            ParseIdRange(text, format, run.Options().hex, &problem);
        if (!range) {
            StopForUsage(run, std::string(option) + " \"" + text + "\": " + problem);
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return ranges;
}

const char* MakeProblemText(MakeProblem problem) {
    switch (problem) {
        case MakeProblem::NoIds:
            return "no identifiers to make a filter for";
        case MakeProblem::IdOutOfRange:
            return "an identifier range is backwards or past the highest identifier";
        case MakeProblem::RtrNotCompared:
            return "--rtr: dual filters of extended frames compare no RTR bit";
        case MakeProblem::DataNotCompared:
            return "--data: only a single filter of standard frames compares data bytes for every "
                   "frame it passes";
        case MakeProblem::ExcludedIsWanted:
            return "--exclude: an identifier is both asked for and excluded";
        case MakeProblem::DataOfRemote:
            return "--data with --rtr remote: remote frames carry no data bytes";
        case MakeProblem::None:
            break;
    }
    return "";
}

int RunFilterMake(Run& run) {
    const CtlOptions& options = run.Options();
    const CanFrameFormat format =
        options.extended ? CanFrameFormat::Extended : CanFrameFormat::Standard;
    const std::optional<std::vector<IdRange>> ranges =
        IdRanges(run, "--ids", options.idRanges, format);
    if (!ranges) {
        return EXIT_USAGE;
    }
    MakeConstraints constraints;
    const std::optional<std::vector<IdRange>> excluded =
        IdRanges(run, "--exclude", options.excludeRanges, format);
    if (!excluded) {
        return EXIT_USAGE;
    }
    constraints.exclude = *excluded;
    if (options.rtr != "any") {
        constraints.rtr = {options.rtr == "remote" ? 1u : 0u, 1};
    }
    for (const std::string& text : options.dataConditions) {
        std::string problem;
        const auto condition = ParseDataCondition(text, &problem);
        if (!condition) {
            return StopForUsage(run, "--data \"" + text + "\": " + problem);
        }
        constraints.data[static_cast<std::size_t>(condition->first - 1)] = condition->second;
    }
    const CanFilterMode mode = options.dual ? CanFilterMode::Dual : CanFilterMode::Single;
    if (const MakeProblem problem = CheckMake(*ranges, mode, format, constraints);
        problem != MakeProblem::None) {
        return StopForUsage(run, MakeProblemText(problem));
    }
    const std::optional<MadeFilter> made = MakeFilter(*ranges, mode, format, constraints);
    if (!made) {
        return StopForUsage(
            run, std::string("--exclude: every ") + (options.dual ? "pair of filters" : "filter") +
                     " that passes the identifiers asked for passes an excluded one" +
                     (format == CanFrameFormat::Extended && options.dual
                          ? " (dual filters compare ID.28-13 only)"
                          : ""));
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
    const int code = saved ? EXIT_ALL_OK : EXIT_OUTPUT_FAILED;
    if (json) {
        run.Reporter().Document(code, {{"settings", SettingsToJson(defaults, false)}});
    }
    return code;
}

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
         AddStrictFlag(command, options);
     },
     RunWrite},
    {"diff", "show, field by field, what differs between a settings file and a gateway", "diff",
     [](CLI::App& command, CtlOptions& options) {
         AddInputOperand(command, options);
         AddPorts(command, options);
         AddStrictFlag(command, options);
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
    {"btr",
     "list the BTR0/BTR1 pairs of the 16 MHz controller that give a bit rate, best first, or "
     "decode a pair",
     "", AddBtrArguments, RunBtr},
    {"filter", "explain an acceptance code and mask, or make one for a set of identifiers", "",
     AddFilterActions, RunFilter},
    {"station",
     "configure unit after unit on each fixture port: wait for a unit, write with verify, "
     "report PASS or FAIL, wait until it is gone",
     "write", AddStationArguments, RunStation},
};

}  // namespace

std::span<const CommandRow> CommandTable() {
    return COMMANDS;
}

GatewaySettings WindowDefaults() {
    ConfigForm form;
    form.SetDefaults();
    NoControls hooks;
    return UnpackParamBlock(BuildWriteBlock(form, hooks).block.value());
}

int RunCommand(const CtlOptions& options) {
    Run run(options);
    if (!run.OpenLog() || !run.OpenTrace()) {
        return EXIT_OUTPUT_FAILED;
    }
    return options.command->run(run);
}

}  // namespace oskaren::ctl
