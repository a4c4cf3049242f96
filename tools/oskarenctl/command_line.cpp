#include "tools/oskarenctl/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "line/settings/nearest_word.h"
#include "res/version.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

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
        if (option->get_positional() || option->get_items_expected_max() == 0) {
            return "";
        }
        // A check appends its range to the name ("PCT:FLOAT in [1 - 99]"); the help says it.
        const std::string name = option->get_type_name();
        return " " + name.substr(0, name.find(':'));
    }

    std::string make_footer(const CLI::App* app) const override {
        const CLI::App* top = app;
        while (top->get_parent() != nullptr) {
            top = top->get_parent();
        }
        if (top == app) {
            return CLI::Formatter::make_footer(app);
        }
        std::string globals = "\nGlobal options (before or after the command):\n";
        for (const CLI::Option* option : top->get_options()) {
            if (option != top->get_help_ptr()) {
                globals += make_option(option, false);
            }
        }
        return globals + CLI::Formatter::make_footer(app);
    }
};

// The index of the command word in argv, skipping app's global options and the values of those
// that take one; argc when there is none.
int CommandWordAt(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with("-")) {
            return i;
        }
        const CLI::Option* option = app.get_option_no_throw(std::string(word));
        if (option != nullptr && option->get_items_expected_min() > 0) {
            ++i;  // its value, given apart ("--log FILE", not "--log=FILE")
        }
    }
    return argc;
}

bool IsCommand(std::string_view word) {
    for (const CommandRow& row : CommandTable()) {
        if (word == row.name || (*row.alias != '\0' && word == row.alias)) {
            return true;
        }
    }
    return false;
}

std::string UnknownCommandText(std::string_view word) {
    std::vector<std::string_view> names{"help"};
    for (const CommandRow& row : CommandTable()) {
        names.emplace_back(row.name);
    }
    std::string text = "unknown command \"" + std::string(word) + "\"";
    const std::string nearest = line::NearestWord(word, names);
    return nearest.empty() ? text : text + "; did you mean \"" + nearest + "\"?";
}

// "help CMD" becomes "CMD --help", "help" alone "--help".
std::vector<std::string> WithHelpWordRead(int argc, const char* const* argv, int at) {
    std::vector<std::string> words(argv, argv + argc);
    if (at < argc && words[at] == "help") {
        words.erase(words.begin() + at);
        words.insert(words.begin() + std::min<std::size_t>(words.size(), at + 1), "--help");
    }
    return words;
}

// "read takes one port, not also COM2", where CLI11 found words that command of one port did
// not expect; empty for any other error.
std::string TooManyText(const CLI::App& command, const std::string& name,
                        const CLI::ParseError& error) {
    const CLI::Option* port = command.get_option_no_throw("PORT");
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr || port == nullptr ||
        port->get_expected_max() != 1) {
        return {};
    }
    // The command's extra words fall through to the top, which keeps them in the order given;
    // an option the command does not know is CLI11's own error.
    const CLI::App* top = &command;
    while (top->get_parent() != nullptr) {
        top = top->get_parent();
    }
    const std::vector<std::string> extra = top->remaining(true);
    if (extra.empty() || extra.back().starts_with("-")) {
        return {};
    }
    std::string text;
    for (const std::string& word : extra) {
        text += (text.empty() ? "" : " ") + word;
    }
    return name + " takes one port, not also " + text;
}

// KEY=VALUE: a key of letters, digits, '_', '.' or '-', a value of printable ASCII; both short,
// since every line of the record carries them.
std::string CheckTag(const std::string& tag) {
    constexpr std::size_t KEY_MAX = 32;
    constexpr std::size_t VALUE_MAX = 128;
    const std::size_t equals = tag.find('=');
    if (equals == std::string::npos || equals == 0 || equals > KEY_MAX ||
        tag.size() - equals - 1 > VALUE_MAX) {
        return "a tag is KEY=VALUE, a key of up to 32 and a value of up to 128 characters";
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        const bool keyChar = std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-';
        if (i < equals ? !keyChar : (c < 0x20 || c > 0x7E)) {
            return "a tag's key is letters, digits, '_', '.' and '-', its value printable ASCII";
        }
    }
    return {};
}

struct Subcommand {
    CLI::App* app;
    const CommandRow* row;
    Runner run;
};

// The whole command line on app: the global options bound to globals, and a subcommand per row
// of the table bound to its own options.
std::vector<Subcommand> BuildCommandLine(CLI::App& app, GlobalOptions& globals) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("-V,--version", res::ProgramVersion("oskarenctl"));
    app.require_subcommand(1);
    // Global options may follow the command, as in "oskarenctl probe COM3 --json".
    app.fallthrough();
    app.footer(ExitStatusText());
    app.add_flag("--json", globals.json, "print a machine-readable result on standard output");
    app.add_flag("-q,--quiet", globals.quiet, "print only the ports that failed and the summary");
    app.add_option("--log", globals.logFile,
                   "append one JSON line per port and operation to FILE, as a production record")
        ->type_name("FILE");
    app.add_option("--trace", globals.traceFile,
                   "append one JSON line per exchange and port to FILE (- for standard error): "
                   "the bytes sent, taken and discarded, the waits and the verdict")
        ->type_name("FILE");
    app.add_option("--runtime-dir", globals.runtimeDir,
                   "folder in which virtual gateways publish their ports (default oskaren in "
                   "$XDG_RUNTIME_DIR, else in /run/user/<uid>, each only when it is your own "
                   "folder closed to other users, else ~/.oskaren)")
        ->type_name("DIR");
    app.add_option("--tag", globals.tags,
                   "copy KEY=VALUE (operator, station, order...) into every line of the --log "
                   "record; repeatable")
        ->type_name("KEY=VALUE")
        ->check(CheckTag);
    std::vector<Subcommand> subcommands;
    for (const CommandRow& row : CommandTable()) {
        CLI::App* command = app.add_subcommand(row.name, row.help);
        if (*row.alias != '\0') {
            command->alias(row.alias);
        }
        subcommands.push_back({command, &row, row.setup(*command)});
    }

    return subcommands;
}

// The names of each option of app but its help, as "-i" and "--input".
std::vector<std::vector<std::string>> OptionNames(const CLI::App& app, bool withHelp) {
    std::vector<std::vector<std::string>> names;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || (!withHelp && option == app.get_help_ptr())) {
            continue;
        }
        std::vector<std::string> spellings;
        for (const std::string& name : option->get_snames()) {
            spellings.push_back("-" + name);
        }
        for (const std::string& name : option->get_lnames()) {
            spellings.push_back("--" + name);
        }
        names.push_back(spellings);
    }
    return names;
}

constexpr const char* PROGRAM_SUMMARY =
    "Configures two-port CAN gateways over serial lines: back up, write with verify, clone, and "
    "check many gateways at once.";

}  // namespace

CommandLineWords TableWords() {
    GlobalOptions globals;
    CLI::App app(PROGRAM_SUMMARY, "oskarenctl");
    const std::vector<Subcommand> subcommands = BuildCommandLine(app, globals);
    CommandLineWords words;
    words.globals = OptionNames(app, true);
    for (const Subcommand& command : subcommands) {
        const std::vector<CLI::App*> actions = command.app->get_subcommands({});
        if (actions.empty()) {
            words.commands.push_back({command.row->name, OptionNames(*command.app, false)});
        }
        for (const CLI::App* action : actions) {
            words.commands.push_back({std::string(command.row->name) + " " + action->get_name(),
                                      OptionNames(*action, false)});
        }
    }
    return words;
}

ParsedCommandLine ParseCtlCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    parsed.json = std::any_of(argv + std::min(argc, 1), argv + argc,
                              [](const char* word) { return std::strcmp(word, "--json") == 0; });
    GlobalOptions options;
    CLI::App app(PROGRAM_SUMMARY, "oskarenctl");
    const std::vector<Subcommand> subcommands = BuildCommandLine(app, options);

    const int wordAt = CommandWordAt(app, argc, argv);
    int commandAt = wordAt;
    if (commandAt + 1 < argc && std::strcmp(argv[commandAt], "help") == 0) {
        ++commandAt;  // the command whose help is asked for
    }
    if (commandAt < argc && std::strcmp(argv[commandAt], "help") != 0 &&
        !IsCommand(argv[commandAt])) {
        parsed.exitCode = EXIT_USAGE;
        parsed.error = UnknownCommandText(argv[commandAt]);
        return parsed;
    }
    const std::vector<std::string> words = WithHelpWordRead(argc, argv, wordAt);

    try {
        std::vector<const char*> pointers;
        for (const std::string& word : words) {
            pointers.push_back(word.c_str());
        }
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);
            return parsed;
        }
        parsed.exitCode = EXIT_USAGE;
        parsed.error = error.what();
        for (const Subcommand& command : subcommands) {
            const std::string inWords = command.app->parsed()
                                            ? TooManyText(*command.app, command.row->name, error)
                                            : std::string();
            if (!inWords.empty()) {
                parsed.error = inWords;
            }
        }
        return parsed;
    }

    for (const Subcommand& command : subcommands) {
        if (command.app->parsed()) {
            parsed.invocation = Invocation{options, command.row, command.run};
        }
    }
    return parsed;
}

}  // namespace oskaren::ctl
