/*
 * Turns argv into either a filled CtlOptions or an exit code with an error text.
 * ParseCtlCommandLine binds CLI11 options to the fields of one local CtlOptions, refuses an
 * unknown command word before the parser runs, rewrites a leading "help" and then parses; the
 * options are copied into the result only when parsing succeeds. The Add functions bind groups of
 * operands and options by reference, so the struct they are given must outlive the parser.
 * HelpFormatter shapes the help text, and TooManyText rewords one kind of parser error.
 */
#include "tools/oskarenctl/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "res/version.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/nearest_word.h"

namespace oskaren::ctl {
namespace {

// Shared by PORT, SOURCE and TARGET, so that a port is described alike wherever one is taken.
constexpr const char* PORT_HELP =
    "\"COM3\" (as the window numbers ports), a device path such as /dev/ttyUSB0, or a "
    "/dev/serial/by-id/ link";

// Built from the EXIT_STATUSES table, so a status added there shows up in the help by itself. A
// row with code 3 becomes two spaces, "3", two spaces and its meaning.
std::string ExitStatusText() {
    std::string text = "\nExit status:\n";
    for (const ExitStatus& status : EXIT_STATUSES) {
        text += "  " + std::to_string(status.code) + "  " + status.meaning + "\n";
    }
    return text;
}

// Help as people read it: option names without the parser's defaults ("--no-verify{false}"), a
// value's name without its type and markers ("TEXT ... REQUIRED"), and under each command the
// global options it takes too.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional) {
            return option->get_name(true, false);
        }
        // The first name gets no comma, whichever loop finds it: -q and --quiet give "-q,--quiet",
        // while an option with long names only, such as --log, gives "--log".
        std::string names;
        for (const std::string& name : option->get_snames()) {
            names += (names.empty() ? "-" : ",-") + name;
        }
        for (const std::string& name : option->get_lnames()) {
            names += (names.empty() ? "--" : ",--") + name;
        }
        return names;
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        // An operand is shown by its name alone, and a flag takes no value (at most 0 items), so
        // neither gets a value's name.
        if (option->get_positional() || option->get_items_expected_max() == 0) {
            return "";
        }
        // A check appends its range to the name ("PCT:FLOAT in [1 - 99]"); the help says it.
        const std::string name = option->get_type_name();
        // Without a colon, find returns npos and substr keeps the whole name, as for FILE.
        return " " + name.substr(0, name.find(':'));
    }

    std::string make_footer(const CLI::App* app) const override {
        // Commands can be nested, so one step up is not enough: from "filter explain" the walk
        // passes filter before it reaches the top.
        const CLI::App* top = app;
        while (top->get_parent() != nullptr) {
            top = top->get_parent();
        }
        // The top level already lists these options as its own, so it keeps the plain footer.
        if (top == app) {
            return CLI::Formatter::make_footer(app);
        }
        std::string globals = "\nGlobal options (before or after the command):\n";
        for (const CLI::Option* option : top->get_options()) {
            // A command's own help already shows --help, so the top one would repeat it.
            if (option != top->get_help_ptr()) {
                // make_option goes through the overrides above, which gives global options the
                // same look as the command's own.
                globals += make_option(option, false);
            }
        }
        return globals + CLI::Formatter::make_footer(app);
    }
};

// The index of the command word in argv, skipping app's global options and the values of those
// that take one; argc when there is none.
int CommandWordAt(const CLI::App& app, int argc, const char* const* argv) {
    // Starts at 1 because argv[0] is the program. For "oskarenctl --log run.jsonl read COM3",
    // --log at 1 needs a value, so 2 is skipped and 3 is returned.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with("-")) {
            return i;
        }
        // "--log=FILE" is not an option's name, so the lookup gives null and nothing is skipped,
        // which is right since the value sits in the same word. An option unknown here is passed
        // over too and left for the parser to judge.
        const CLI::Option* option = app.get_option_no_throw(std::string(word));
        if (option != nullptr && option->get_items_expected_min() > 0) {
            ++i;  // its value, given apart ("--log FILE", not "--log=FILE")
        }
    }
    // Also reached when the last option lacks its value; the parser then reports that.
    return argc;
}

// Compares the text exactly, so case counts. "help" is not in the table and yields false, which is
// why callers treat it apart.
bool IsCommand(std::string_view word) {
    for (const CommandRow& row : CommandTable()) {
        if (word == row.name) {
            return true;
        }
    }
    return false;
}

std::string UnknownCommandText(std::string_view word) {
    // "help" is accepted as a command word without having a row, so it is added by hand; otherwise
    // "hepl" could not lead to it.
    std::vector<std::string_view> names{"help"};
    for (const CommandRow& row : CommandTable()) {
        names.emplace_back(row.name);
    }
    std::string text = "unknown command \"" + std::string(word) + "\"";
    const std::string nearest = NearestWord(word, names);
    return nearest.empty() ? text : text + "; did you mean \"" + nearest + "\"?";
}

// "help CMD" becomes "CMD --help", "help" alone "--help".
std::vector<std::string> WithHelpWordRead(int argc, const char* const* argv, int at) {
    std::vector<std::string> words(argv, argv + argc);
    // at equals argc when no command word was found, so the bound has to be tested before
    // words[at] is read.
    if (at < argc && words[at] == "help") {
        words.erase(words.begin() + at);
        // Erasing moves the command into slot at, and --help goes right behind it: {oskarenctl,
        // help, read} with at 1 becomes {oskarenctl, read, --help}. For "help" alone one word is
        // left, and min lowers the position from 2 to 1, the end of the vector.
        words.insert(words.begin() + std::min<std::size_t>(words.size(), at + 1), "--help");
    }
    return words;
}

// "read takes one port, not also COM2", where CLI11 says that an argument was not expected;
// empty for any other error. CLI11 keeps the extra words only in its message.
std::string TooManyText(const CLI::App& command, const std::string& name,
                        const CLI::ParseError& error, const std::vector<std::string>& words) {
    // Null for a command without a PORT operand, such as one that takes SOURCE and TARGET; its
    // error keeps the parser's wording.
    const CLI::Option* port = command.get_option_no_throw("PORT");
    const std::string message = error.what();
    const std::size_t colon = message.find(": ");
    // Only surplus words after a single PORT qualify. A PORT bound to a list has a higher maximum,
    // and a first surplus word that starts with "-" is an unknown option, not a second port.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr || port == nullptr ||
        port->get_expected_max() != 1 || colon == std::string::npos ||
        message.compare(colon + 2, 1, "-") == 0) {
        return {};
    }
    // In the order given, which the message does not keep.
    std::istringstream listed(message.substr(colon + 2));
    std::vector<std::string> extra{std::istream_iterator<std::string>(listed), {}};
    std::string text;
    // Walks the typed words and keeps those the parser listed as extra. For "read COM3 COM2" the
    // list holds COM2, so the result is "read takes one port, not also COM2".
    for (const std::string& word : words) {
        if (std::find(extra.begin(), extra.end(), word) != extra.end()) {
            text += (text.empty() ? "" : " ") + word;
        }
    }
    return name + " takes one port, not also " + text;
}

// KEY=VALUE: a key of letters, digits, '_', '.' or '-', a value of printable ASCII; both short,
// since every line of the record carries them.
std::string CheckTag(const std::string& tag) {
    constexpr std::size_t KEY_MAX = 32;
    constexpr std::size_t VALUE_MAX = 128;
    // The first '=' divides the tag, so a value may hold more of them: "order=A=1" has the key
    // "order" and the value "A=1".
    const std::size_t equals = tag.find('=');
    // The npos test comes first because the later ones calculate with equals. A missing key is
    // refused, but an empty value is not: "station=" has 8 characters with '=' at 7, so the
    // value's length is 0.
    if (equals == std::string::npos || equals == 0 || equals > KEY_MAX ||
        tag.size() - equals - 1 > VALUE_MAX) {
        return "a tag is KEY=VALUE, a key of up to 32 and a value of up to 128 characters";
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        // std::isalnum is undefined for negative values, which a plain char can have for bytes
        // above 0x7F.
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        const bool keyChar = std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-';
        // The '=' itself falls under the value's rule and passes it as printable.
        if (i < equals ? !keyChar : (c < 0x20 || c > 0x7E)) {
            return "a tag's key is letters, digits, '_', '.' and '-', its value printable ASCII";
        }
    }
    // CLI11 takes an empty string from a check as success and any other text as the error to show.
    return {};
}

}  // namespace

void AddPorts(CLI::App& command, CtlOptions& options) {
    // Bound to a vector, so the operand takes one port or more.
    command.add_option("PORT", options.ports, PORT_HELP)->required();
}

void AddSource(CLI::App& command, CtlOptions& options) {
    // Bound to a single string, so a second port is surplus; TooManyText relies on this maximum of
    // 1.
    command.add_option("PORT", options.source, PORT_HELP)->required();
}

void AddInputOption(CLI::App& command, CtlOptions& options) {
    command.add_option("-i,--input", options.inputFile, "the settings file")
        ->required()
        ->type_name("FILE");
}

void AddInputOperand(CLI::App& command, CtlOptions& options) {
    command.add_option("FILE", options.inputFile, "the settings file")->required();
}

void AddOutput(CLI::App& command, CtlOptions& options) {
    command
        .add_option("-o,--output", options.outputFile,
                    "write the file here instead of standard output (- is standard output); "
                    "it is replaced whole, never written through a link")
        ->type_name("FILE");
}

void AddWriteFlags(CLI::App& command, CtlOptions& options) {
    // The leading '!' makes the flag store false, so verify keeps its default of true unless
    // --no-verify is given.
    command.add_flag("!--no-verify", options.verify,
                     "do not read the settings back to compare them after the write");
    command.add_flag("--if-different", options.onlyIfDifferent,
                     "read first and write only to gateways that hold other settings");
}

void AddStrictFlag(CLI::App& command, CtlOptions& options) {
    command.add_flag("--strict", options.strict,
                     "refuse a file whose baud item names another rate than its BTR pair gives "
                     "(exit 3, nothing sent) instead of warning");
}

void AddTargets(CLI::App& command, CtlOptions& options) {
    // Operands are filled in the order they are added: "COM1 COM2 COM3" gives the source COM1 and
    // the ports COM2 and COM3. Swapping the two calls would change which gateway is read and which
    // are written.
    command.add_option("SOURCE", options.source, PORT_HELP)->required();
    command.add_option("TARGET", options.ports, PORT_HELP)->required();
}

void AddBtrArguments(CLI::App& command, CtlOptions& options) {
    command
        .add_option("RATE", options.rate,
                    "the bit rate in bit/s, with k or M for thousands or millions (83.333k), or "
                    "a baud item of the window (500Kbps); or BTR0 of a pair to decode")
        ->required();
    // Not required: an empty btr1 afterwards means that RATE is a rate and not the first byte of a
    // pair.
    command.add_option("BTR1", options.btr1,
                       "decode the pair RATE BTR1 instead, two hex bytes: btr 00 1C");
    command
        .add_option("--sample-point", options.samplePoint,
                    "the wanted sample point in percent, 1 to 99 (default CiA's: 87.5 up to "
                    "500k, 80 at 800k, 75 at 1M, on a line between)")
        ->type_name("PCT");
    // The range is checked while parsing, so a width outside 1 to 4 ends as a usage error.
    command.add_option("--sjw", options.sjw, "the synchronisation jump width, 1 to 4 quanta")
        ->type_name("N")
        ->check(CLI::Range(1, 4));
    command.add_flag("--triple-sampling", options.tripleSampling,
                     "sample each bit three times (BTR1 bit 7), as some presets do");
    command.add_flag("--all", options.allPairs,
                     "also list the pairs that break a bit-timing rule, each marked with it");
}

void AddFilterActions(CLI::App& command, CtlOptions& options) {
    // Exactly one of explain and make has to follow, so filterAction is set after every successful
    // parse.
    command.require_subcommand(1);
    CLI::App* explain = command.add_subcommand(
        "explain", "say which identifiers a port's acceptance code and mask let through");
    // Runs during the parse, while options is still alive; the lambda holds only a reference to
    // it.
    explain->callback([&options] { options.filterAction = "explain"; });
    CLI::Option* input =
        explain
            ->add_option("-i,--input", options.inputFile, "a settings file to take the port from")
            ->type_name("FILE");
    // A port letter means something only within a settings file, hence needs(input).
    explain->add_option("--port", options.filterPort, "the settings file's port")
        ->check(CLI::IsMember({"A", "B"}))
        ->needs(input);
    // Adds an explain option with a fixed set of values. Each excludes --input, because the filter
    // comes either from a file or from the command line; mixing them would leave two sources for
    // one field.
    const auto field = [&](const char* name, std::string& value, const char* help,
                           std::vector<std::string> allowed) {
        explain->add_option(name, value, help)->check(CLI::IsMember(allowed))->excludes(input);
    };
    field("--mode", options.filterMode, "single or dual filter (default single)",
          {"single", "dual"});
    field("--format", options.frameFormat, "standard or extended frames (default standard)",
          {"standard", "extended"});
    explain
        ->add_option("--code", options.codeTexts,
                     "the acceptance code as the window shows it: \"00 00 00 01\"; for dual "
                     "filters twice, \"12 34\" then \"56 78\"")
        ->excludes(input);
    explain->add_option("--mask", options.maskTexts, "the acceptance mask, as --code")
        ->excludes(input);

    CLI::App* make = command.add_subcommand(
        "make", "give the acceptance code and mask that let through these identifiers");
    make->callback([&options] { options.filterAction = "make"; });
    make->add_option("--ids", options.idRanges,
                     "an identifier or a range of them in hex, 0x123 or 0x100-0x17F; repeatable")
        ->type_name("RANGE")
        ->required();
    make->add_option("--exclude", options.excludeRanges,
                     "identifiers that must not pass, as --ids; repeatable")
        ->type_name("RANGE");
    make->add_flag("--hex", options.hex, "read identifiers as hex without their 0x too");
    make->add_option("--rtr", options.rtr, "any (default), data or remote frames only")
        ->check(CLI::IsMember({"any", "data", "remote"}));
    make->add_option("--data", options.dataConditions,
                     "data byte 1 or 2 must be VALUE in the bits COMPARED: 1=0x12 or 1=0x10/0xF0 "
                     "(single filter of standard frames only); repeatable")
        ->type_name("N=VALUE[/COMPARED]");
    make->add_flag("--extended", options.extended, "29-bit identifiers (default 11-bit)");
    make->add_flag("--dual", options.dual, "two filters (default one)");
}

ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    // Looks at the raw words because a failed parse may never reach --json, and the error report
    // has to know of it. The min keeps the range valid when argc is 0.
    parsed.json = std::any_of(argv + std::min(argc, 1), argv + argc,
                              [](const char* word) { return std::strcmp(word, "--json") == 0; });
    // Must be declared before app, whose options write into its fields; the caller gets a copy at
    // the end.
    CtlOptions options;
    CLI::App app(
        "Configures two-port CAN gateways over serial lines: back up, write with "
        "verify, clone, and check many gateways at once.",
        "oskarenctl");
    // CLI11 subcommands take over the formatter, the fallthrough setting and the footer from their
    // parent when they are created, so these have to be set before the loop over the table.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("-V,--version", res::ProgramVersion("oskarenctl"));
    app.require_subcommand(1);
    // Global options may follow the command, as in "oskarenctl probe COM3 --json".
    app.fallthrough();
    app.footer(ExitStatusText());
    app.add_flag("--json", options.json, "print a machine-readable result on standard output");
    app.add_flag("-q,--quiet", options.quiet, "print only the ports that failed and the summary");
    app.add_option("--log", options.logFile,
                   "append one JSON line per port and operation to FILE, as a production record")
        ->type_name("FILE");
    app.add_option("--trace", options.traceFile,
                   "append one JSON line per exchange and port to FILE (- for standard error): "
                   "the bytes sent, taken and discarded, the waits and the verdict")
        ->type_name("FILE");
    app.add_option("--runtime-dir", options.runtimeDir,
                   "folder in which virtual gateways publish their ports (default oskaren in "
                   "$XDG_RUNTIME_DIR, else in /run/user/<uid>, each only when it is your own "
                   "folder closed to other users, else ~/.oskaren)")
        ->type_name("DIR");
    app.add_option("--tag", options.tags,
                   "copy KEY=VALUE (operator, station, order...) into every line of the --log "
                   "record; repeatable")
        ->type_name("KEY=VALUE")
        ->check(CheckTag);
    std::vector<std::pair<CLI::App*, const CommandRow*>> subcommands;
    for (const CommandRow& row : CommandTable()) {
        CLI::App* command = app.add_subcommand(row.name, row.help);
        row.arguments(*command, options);
        // The row's address stays valid after the return, since the table is a static array.
        subcommands.emplace_back(command, &row);
    }

    // Needs the global options registered above, as it looks them up to tell a value from a
    // command.
    const int wordAt = CommandWordAt(app, argc, argv);
    int commandAt = wordAt;
    // wordAt stays on "help" for the rewriting below, while commandAt moves on to the word to
    // check: for "help read" they are 1 and 2.
    if (commandAt + 1 < argc && std::strcmp(argv[commandAt], "help") == 0) {
        ++commandAt;  // the command whose help is asked for
    }
    // Checked ahead of the parser, whose own error would not name the nearest command. With no
    // command word at all, the parser handles --help, --version or the missing command.
    if (commandAt < argc && std::strcmp(argv[commandAt], "help") != 0 &&
        !IsCommand(argv[commandAt])) {
        parsed.exitCode = EXIT_USAGE;
        parsed.error = UnknownCommandText(argv[commandAt]);
        return parsed;
    }
    const std::vector<std::string> words = WithHelpWordRead(argc, argv, wordAt);

    try {
        // The pointers lead into the strings of words, which is const and outlives the parse.
        std::vector<const char*> pointers;
        for (const std::string& word : words) {
            pointers.push_back(word.c_str());
        }
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as exceptions with a success code. exit prints their
        // text, and the result keeps exit code 0 with no options, so the caller runs nothing.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);
            return parsed;
        }
        parsed.exitCode = EXIT_USAGE;
        parsed.error = error.what();
        // The parser's message stands unless the command that was given has a clearer one.
        for (const auto& [command, row] : subcommands) {
            const std::string inWords =
                command->parsed() ? TooManyText(*command, row->name, error, words) : std::string();
            if (!inWords.empty()) {
                parsed.error = inWords;
            }
        }
        return parsed;
    }

    // A successful parse has exactly one command, as require_subcommand(1) demands, so command is
    // not null in the returned options.
    for (const auto& [command, row] : subcommands) {
        if (command->parsed()) {
            options.command = row;
        }
    }
    parsed.options = options;
    return parsed;
}

}  // namespace oskaren::ctl
