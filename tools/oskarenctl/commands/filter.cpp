/*
 * Explains which identifiers an acceptance code and mask let through, or makes the code and mask
 * for wanted identifiers. Both subcommands write into one shared options object, and their parse
 * callbacks set the action by which the runner chooses its path. Explaining takes its filter from
 * a settings file's port or from texts on the command line, and both sources end in the same
 * FilterSetting. Making parses the ranges and constraints, has them checked and only then searches
 * for a filter. Each path ends in one Answer or in a reported stop with a matching exit status.
 */
#include "tools/oskarenctl/commands/filter.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/filter_make.h"
#include "model/hex_text.h"
#include "tools/oskarenctl/can_input.h"
#include "tools/oskarenctl/can_report.h"
#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

enum class FilterAction { Explain, Make };
enum class FilePort { A, B };

struct FilterOptions {
    FilterAction action = FilterAction::Explain;
    // explain
    std::string inputFile;         // -i FILE
    // Has no default, so that -i without --port can be told from a chosen port A.
    std::optional<FilePort> port;  // --port A|B
    CanFilterMode mode = CanFilterMode::Single;
    CanFrameFormat format = CanFrameFormat::Standard;
    std::vector<std::string> codeTexts;  // --code, once (single) or twice (dual)
    std::vector<std::string> maskTexts;  // --mask, likewise
    // make
    std::vector<std::string> idRanges;        // --ids, e.g. "0x100-0x17F"
    std::vector<std::string> excludeRanges;   // --exclude, likewise
    bool hex = false;                         // --hex: identifiers are hex without 0x too
    FrameKind frames = FrameKind::Any;        // --rtr
    std::vector<std::string> dataConditions;  // --data, e.g. "1=0x12/0xF0"
    bool extended = false;
    bool dual = false;
};

// The port of a settings file to explain; nothing (and why) when the file or port is unfit.
std::optional<FilterSetting> FileFilter(Run& run, const FilterOptions& options) {
    if (!options.port) {
        run.Reporter().Stopped("usage", "filter explain -i FILE needs --port A or --port B",
                               EXIT_USAGE);
        return std::nullopt;
    }
    const std::optional<line::SettingsFile> file = run.LoadFile(options.inputFile);
    if (!file) {
        return std::nullopt;
    }
    const bool a = *options.port == FilePort::A;
    const PortSettings& port = a ? file->settings.portA : file->settings.portB;
    // Reports a field whose number has no known meaning. A frameFormat of 7 in port B of x.json,
    // for example, reads "x.json: portB.frameFormat is 7, neither standard nor extended".
    const auto refuse = [&](const char* field, int value, const char* names) {
        run.Reporter().Stopped("file",
                               options.inputFile + ": " + (a ? "portA" : "portB") + "." + field +
                                   " is " + std::to_string(value) + ", neither " + names,
                               EXIT_BAD_FILE);
    };
    // This test must come before the setting is built: the choice there takes every value other
    // than FRAME_STANDARD as extended, so an unknown number would be explained as if it were a
    // valid format.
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
    // Both fields are known to hold one of their two values here, so each two-way choice below is
    // exact.
    return FilterSetting{
        {port.bytes.code, port.bytes.mask},
        port.filterMode == FILTER_SINGLE ? CanFilterMode::Single : CanFilterMode::Dual,
        port.frameFormat == FRAME_STANDARD ? CanFrameFormat::Standard : CanFrameFormat::Extended,
        port.noFilter == 1};
}

int RunFilterExplain(Run& run, const FilterOptions& options) {
    std::optional<FilterSetting> setting;
    if (!options.inputFile.empty()) {
        setting = FileFilter(run, options);
        if (!setting) {
            // FileFilter has already reported the reason. A missing --port is its only usage
            // error; its other refusals come from the file, so the port alone decides the status.
            return options.port ? EXIT_BAD_FILE : EXIT_USAGE;
        }
    } else {
        std::string problem;
        const std::optional<FilterBytes> bytes =
            FilterBytesFromTexts(options.codeTexts, options.maskTexts, options.mode, &problem);
        if (!bytes) {
            return StopForUsage(run, problem + " (or take a port from a file: -i FILE --port A)");
        }
        // Texts say nothing about the port's noFilter field, so the last member stays empty rather
        // than false.
        setting = FilterSetting{*bytes, options.mode, options.format, std::nullopt};
    }
    const Answer answer = ExplainAnswer(*setting);
    // ordered_json keeps the order of insertion, so "action" stands first in the document and the
    // answer's own fields follow it.
    nlohmann::ordered_json fields = {{"action", "explain"}};
    fields.update(answer.fields);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, fields);
    return EXIT_ALL_OK;
}

// The ranges of --ids or --exclude; nothing (and why) when one does not read.
std::optional<std::vector<IdRange>> IdRanges(Run& run, const char* option,
                                             const std::vector<std::string>& texts,
                                             CanFrameFormat format, bool hex) {
    // With no texts the result is an empty list, not nullopt. That keeps a command without
    // --exclude apart from one whose range could not be read.
    std::vector<IdRange> ranges;
    for (const std::string& text : texts) {
        std::string problem;
        const std::optional<IdRange> range = ParseIdRange(text, format, hex, &problem);
        if (!range) {
            // The status returned here is dropped; callers return EXIT_USAGE themselves when they
            // get nullopt.
            StopForUsage(run, std::string(option) + " \"" + text + "\": " + problem);
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return ranges;
}

// There is no default label, so compilers that warn about unhandled enumerators can point out a
// new problem that lacks its text. None gives an empty string.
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

// The format is settled first because the ranges of both --ids and --exclude are parsed against
// it. CheckMake must pass before MakeFilter is asked, since the two failures are reported with
// different texts.
int RunFilterMake(Run& run, const FilterOptions& options) {
    const CanFrameFormat format =
        options.extended ? CanFrameFormat::Extended : CanFrameFormat::Standard;
    const std::optional<std::vector<IdRange>> ranges =
        IdRanges(run, "--ids", options.idRanges, format, options.hex);
    if (!ranges) {
        return EXIT_USAGE;
    }
    MakeConstraints constraints;
    const std::optional<std::vector<IdRange>> excluded =
        IdRanges(run, "--exclude", options.excludeRanges, format, options.hex);
    if (!excluded) {
        return EXIT_USAGE;
    }
    constraints.exclude = *excluded;
    constraints.rtr = RtrBits(options.frames);
    for (const std::string& text : options.dataConditions) {
        std::string problem;
        const auto condition = ParseDataCondition(text, &problem);
        if (!condition) {
            return StopForUsage(run, "--data \"" + text + "\": " + problem);
        }
        // Conditions count data bytes from 1 and the array from 0, so "1=0x12/0xF0" fills slot 0.
        // The subtraction relies on ParseDataCondition never giving byte 0. A second condition for
        // the same byte replaces the first.
        constraints.data[static_cast<std::size_t>(condition->first - 1)] = condition->second;
    }
    const CanFilterMode mode = options.dual ? CanFilterMode::Dual : CanFilterMode::Single;
    if (const MakeProblem problem = CheckMake(*ranges, mode, format, constraints);
        problem != MakeProblem::None) {
        return StopForUsage(run, MakeProblemText(problem));
    }
    const std::optional<MadeFilter> made = MakeFilter(*ranges, mode, format, constraints);
    // Problems with a text of their own were caught by CheckMake, so an empty result here is
    // reported as an exclusion that cannot be kept. The note on ID.28-13 is added only for dual
    // filters of extended frames.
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

// An option that takes one of names' words into value; a word not among them is a usage error.
template <typename Value, std::size_t N>
CLI::Option* AddNamedOption(CLI::App& command, const char* option, Value& value,
                            const NamedValue<Value> (&names)[N], const char* help) {
    // The allowed words come from the same table as the values, so an entry added to the table is
    // accepted and converted without a change here.
    std::vector<std::string> words;
    for (const NamedValue<Value>& named : names) {
        words.emplace_back(named.name);
    }
    return command
        .add_option_function<std::string>(
            option,
            [&value, &names](const std::string& word) {
                for (const NamedValue<Value>& named : names) {
                    if (word == named.name) {
                        value = named.value;
                    }
                }
            },
            help)
        ->check(CLI::IsMember(words));
}

// The order matters: the --port callback compares with entry 0 and takes every other word as B.
constexpr NamedValue<FilePort> FILE_PORT_NAMES[] = {{"A", FilePort::A}, {"B", FilePort::B}};

void SetupExplain(CLI::App& explain, FilterOptions& options) {
    CLI::Option* input =
        explain
            .add_option("-i,--input", options.inputFile, "a settings file to take the port from")
            ->type_name("FILE");
    // Set by hand rather than through AddNamedOption, because port is an optional and not a plain
    // FilePort. The check limits the words to A and B. needs(input) refuses --port without -i; the
    // reverse case, -i without --port, is refused in FileFilter.
    explain
        .add_option_function<std::string>(
            "--port",
            [&options](const std::string& word) {
                options.port = word == FILE_PORT_NAMES[0].name ? FilePort::A : FilePort::B;
            },
            "the settings file's port")
        ->check(CLI::IsMember({FILE_PORT_NAMES[0].name, FILE_PORT_NAMES[1].name}))
        ->needs(input);
    // This and the options below exclude -i because a settings file brings its own mode, format,
    // code and mask. Given together, the command line's values would be silently ignored.
    AddNamedOption(explain, "--mode", options.mode, FILTER_MODE_NAMES,
                   "single or dual filter (default single)")
        ->excludes(input);
    AddNamedOption(explain, "--format", options.format, FRAME_FORMAT_NAMES,
                   "standard or extended frames (default standard)")
        ->excludes(input);
    explain
        .add_option("--code", options.codeTexts,
                    "the acceptance code as the window shows it: \"00 00 00 01\"; for dual "
                    "filters twice, \"12 34\" then \"56 78\"")
        ->excludes(input);
    explain.add_option("--mask", options.maskTexts, "the acceptance mask, as --code")
        ->excludes(input);
}

void SetupMake(CLI::App& make, FilterOptions& options) {
    make.add_option("--ids", options.idRanges,
                    "an identifier or a range of them in hex, 0x123 or 0x100-0x17F; repeatable")
        ->type_name("RANGE")
        ->required();
    make.add_option("--exclude", options.excludeRanges,
                    "identifiers that must not pass, as --ids; repeatable")
        ->type_name("RANGE");
    make.add_flag("--hex", options.hex, "read identifiers as hex without their 0x too");
    AddNamedOption(make, "--rtr", options.frames, FRAME_KIND_NAMES,
                   "any (default), data or remote frames only");
    make.add_option("--data", options.dataConditions,
                    "data byte 1 or 2 must be VALUE in the bits COMPARED: 1=0x12 or 1=0x10/0xF0 "
                    "(single filter of standard frames only); repeatable")
        ->type_name("N=VALUE[/COMPARED]");
    make.add_flag("--extended", options.extended, "29-bit identifiers (default 11-bit)");
    make.add_flag("--dual", options.dual, "two filters (default one)");
}

}  // namespace

Runner SetupFilter(CLI::App& command) {
    const auto options = std::make_shared<FilterOptions>();
    // Exactly one subcommand must be given, so parsing fails when neither or both are named, and
    // action is always set by a callback before the runner reads it.
    command.require_subcommand(1);
    CLI::App* explain = command.add_subcommand(
        "explain", "say which identifiers a port's acceptance code and mask let through");
    explain->callback([options] { options->action = FilterAction::Explain; });
    SetupExplain(*explain, *options);
    CLI::App* make = command.add_subcommand(
        "make", "give the acceptance code and mask that let through these identifiers");
    make->callback([options] { options->action = FilterAction::Make; });
    SetupMake(*make, *options);
    // The runner's copy of the shared_ptr keeps the options alive; the CLI11 options and callbacks
    // refer to the same object.
    return [options](Run& run) {
        return options->action == FilterAction::Make ? RunFilterMake(run, *options)
                                                     : RunFilterExplain(run, *options);
    };
}

}  // namespace oskaren::ctl
