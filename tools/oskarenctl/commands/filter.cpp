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
    std::optional<FilePort> port;  // --port A|B
    CanFilterMode mode = CanFilterMode::Single;
    CanFrameFormat format = CanFrameFormat::Standard;
    std::vector<std::string> codeTexts;  // --code, once (single) or twice (dual)
    std::vector<std::string> maskTexts;  // --mask, likewise
    // make
    std::vector<std::string> idRanges;  // --ids, e.g. "0x100-0x17F"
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
    if (port.frameFormat != FRAME_STANDARD && port.frameFormat != FRAME_EXTENDED) {
        run.Reporter().Stopped("file",
                               options.inputFile + ": " + (a ? "portA" : "portB") +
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

int RunFilterExplain(Run& run, const FilterOptions& options) {
    std::optional<FilterSetting> setting;
    if (!options.inputFile.empty()) {
        setting = FileFilter(run, options);
        if (!setting) {
            return options.port ? EXIT_BAD_FILE : EXIT_USAGE;
        }
    } else {
        std::string problem;
        const std::optional<FilterBytes> bytes =
            FilterBytesFromTexts(options.codeTexts, options.maskTexts, options.mode, &problem);
        if (!bytes) {
            run.Reporter().Stopped(
                "usage", problem + " (or take a port from a file: -i FILE --port A)", EXIT_USAGE);
            return EXIT_USAGE;
        }
        setting = FilterSetting{*bytes, options.mode, options.format, std::nullopt};
    }
    const Answer answer = ExplainAnswer(*setting);
    nlohmann::ordered_json fields = {{"action", "explain"}};
    fields.update(answer.fields);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, fields);
    return EXIT_ALL_OK;
}

int RunFilterMake(Run& run, const FilterOptions& options) {
    const CanFrameFormat format =
        options.extended ? CanFrameFormat::Extended : CanFrameFormat::Standard;
    std::vector<IdRange> ranges;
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

// An option that takes one of names' words into value; a word not among them is a usage error.
template <typename Value, std::size_t N>
CLI::Option* AddNamedOption(CLI::App& command, const char* option, Value& value,
                            const NamedValue<Value> (&names)[N], const char* help) {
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

constexpr NamedValue<FilePort> FILE_PORT_NAMES[] = {{"A", FilePort::A}, {"B", FilePort::B}};

void SetupExplain(CLI::App& explain, FilterOptions& options) {
    CLI::Option* input =
        explain
            .add_option("-i,--input", options.inputFile, "a settings file to take the port from")
            ->type_name("FILE");
    explain
        .add_option_function<std::string>(
            "--port",
            [&options](const std::string& word) {
                options.port = word == FILE_PORT_NAMES[0].name ? FilePort::A : FilePort::B;
            },
            "the settings file's port")
        ->check(CLI::IsMember({FILE_PORT_NAMES[0].name, FILE_PORT_NAMES[1].name}))
        ->needs(input);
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
    make.add_flag("--extended", options.extended, "29-bit identifiers (default 11-bit)");
    make.add_flag("--dual", options.dual, "two filters (default one)");
}

}  // namespace

Runner SetupFilter(CLI::App& command) {
    const auto options = std::make_shared<FilterOptions>();
    command.require_subcommand(1);
    CLI::App* explain = command.add_subcommand(
        "explain", "say which identifiers a port's acceptance code and mask let through");
    explain->callback([options] { options->action = FilterAction::Explain; });
    SetupExplain(*explain, *options);
    CLI::App* make = command.add_subcommand(
        "make", "give the acceptance code and mask that let through these identifiers");
    make->callback([options] { options->action = FilterAction::Make; });
    SetupMake(*make, *options);
    return [options](Run& run) {
        return options->action == FilterAction::Make ? RunFilterMake(run, *options)
                                                     : RunFilterExplain(run, *options);
    };
}

}  // namespace oskaren::ctl
