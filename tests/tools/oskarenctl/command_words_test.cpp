// The bash completion and the manual against the command table: a command or an option that one
// of them has and the table lacks, or the other way round, fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/bit_timing.h"
#include "res/texts.h"
#include "tools/oskarenctl/can_report.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {
namespace {

using Words = std::set<std::string>;
using Spellings = std::vector<std::vector<std::string>>;

// Compares the tool's command table with two hand-written texts, the bash completion script and
// the manual page, so that neither can drift from it. SourceFile loads a text from the source
// tree, regular expressions pull out the commands and options it names, and the results become
// sets in which order and repetition do not count. ExpectSameOptions then checks options in both
// directions. The expressions depend on the layout of the two texts, so reformatting either one
// can fail a test although no word has changed.
std::string SourceFile(const std::string& path) {
    std::ifstream file(std::string(OSKAREN_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that cannot be opened also reads as empty, so this one check reports a wrong path as
    // well.
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

Words Split(const std::string& text) {
    std::istringstream words(text);
    // Splits at any white space, line breaks included; the empty braces are the end-of-stream
    // iterator.
    return Words{std::istream_iterator<std::string>(words), {}};
}

Words AllSpellings(const Spellings& options) {
    Words words;
    for (const std::vector<std::string>& spellings : options) {
        words.insert(spellings.begin(), spellings.end());
    }
    return words;
}

// Every option of the table has a spelling among given, and every word given is a spelling of
// one of them.
void ExpectSameOptions(const Spellings& table, const Words& given, const std::string& where) {
    // One spelling is enough: a text that gives only the long form of an option with a short and a
    // long one passes. Each option needs at least one spelling, because the message names the
    // first.
    for (const std::vector<std::string>& spellings : table) {
        EXPECT_TRUE(std::any_of(spellings.begin(), spellings.end(),
                                [&](const std::string& name) { return given.count(name) > 0; }))
            << where << " lacks " << spellings.front();
    }
    const Words known = AllSpellings(table);
    for (const std::string& word : given) {
        EXPECT_TRUE(known.count(word) > 0) << where << " has " << word << ", not in the table";
    }
}

Words TableCommands() {
    // The table's command list does not supply help, so it is added by hand.
    Words names{"help"};
    for (const CommandWords& command : TableWords().commands) {
        // An action is cut to its command, so "filter explain" and "filter make" both become
        // "filter" and merge in the set. A name without a space is kept whole.
        names.insert(command.name.substr(0, command.name.find(' ')));
    }
    return names;
}

// The words of `local NAME="..."` in the completion.
Words CompletionList(const std::string& script, const std::string& name) {
    std::smatch match;
    // The name goes into the expression as it is, so it must hold no special characters. The
    // quoted list may run over several lines.
    const std::regex list("local " + name + "=\"([^\"]*)\"");
    EXPECT_TRUE(std::regex_search(script, match, list)) << name;
    // If nothing matched, this group is empty and the caller's comparison fails too.
    return Split(match[1]);
}

// The options the completion offers each command: its `options+="..."` lines, under the names
// of their case (an action of filter as "filter explain").
std::map<std::string, Words> CompletionOptions(const std::string& script) {
    std::map<std::string, Words> offered;
    // A case counts only when its labels, its options and the closing ;; stand on one line; other
    // lines are skipped without a message.
    const std::regex line(R"re(^\s*([a-z| -]+)\) options\+=" ([^"]*)" ;;)re");
    std::istringstream lines(script);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) {
            continue;
        }
        // Labels that share one case, such as "a|b", each get the same options.
        for (const std::string& name :
             Split(std::regex_replace(match[1].str(), std::regex("\\|"), " "))) {
            // The script labels actions by their own word, while the table uses the full name.
            // These words must therefore stay unique among all case labels, and a new action has
            // to be added here to be found under its command.
            const bool filterAction = name == "explain" || name == "make";
            const bool recordsAction = name == "init" || name == "push" || name == "report";
            offered[filterAction    ? "filter " + name
                    : recordsAction ? "records " + name
                                    : name] = Split(match[2]);
        }
    }
    return offered;
}

TEST(CompletionTest, OffersTheTablesCommandsAndOptions) {
    const std::string script = SourceFile("packaging/bash-completion/oskarenctl");
    const CommandLineWords table = TableWords();
    EXPECT_EQ(CompletionList(script, "commands"), TableCommands());
    const Words global = CompletionList(script, "global");
    ExpectSameOptions(table.globals, global, "the completion's global options");
    const std::map<std::string, Words> offered = CompletionOptions(script);
    for (const CommandWords& command : table.commands) {
        const auto found = offered.find(command.name);
        // A command with no case in the script counts as offering no options, which passes only if
        // the table gives it none.
        ExpectSameOptions(command.options, found == offered.end() ? Words{} : found->second,
                          "the completion of " + command.name);
    }
    // The loop above visits only the table's commands, so names known to the script alone are
    // caught here.
    for (const auto& [name, options] : offered) {
        EXPECT_TRUE(std::any_of(table.commands.begin(), table.commands.end(),
                                [&](const CommandWords& command) { return command.name == name; }))
            << "the completion offers options to " << name << ", not in the table";
    }
}

TEST(CompletionTest, OffersTheFilterWordsTheOptionsTake) {
    const std::string script = SourceFile("packaging/bash-completion/oskarenctl");
    const auto words = [&](const std::string& option) {
        std::smatch match;
        // Ties the list to its option: the compgen line must directly follow the case label that
        // ends in that option.
        const std::regex offered(option + R"re(\)\s*\n\s*COMPREPLY=\(\$\(compgen -W "([^"]*)")re");
        EXPECT_TRUE(std::regex_search(script, match, offered)) << option;
        return Split(match[1]);
    };
    Words modes;
    for (const auto& named : FILTER_MODE_NAMES) {
        modes.insert(named.name);
    }
    Words formats;
    for (const auto& named : FRAME_FORMAT_NAMES) {
        formats.insert(named.name);
    }
    Words kinds;
    for (const auto& named : FRAME_KIND_NAMES) {
        kinds.insert(named.name);
    }
    EXPECT_EQ(words("--mode"), modes);
    EXPECT_EQ(words("--format"), formats);
    EXPECT_EQ(words("--rtr"), kinds);
}

TEST(CompletionTest, OffersBtrTheWindowsBaudItems) {
    const std::string script = SourceFile("packaging/bash-completion/oskarenctl");
    std::smatch match;
    // The list is recognised by containing "Kbps", since no option label precedes it.
    const std::regex offered(R"re(compgen -W "([^"]*Kbps[^"]*)")re");
    ASSERT_TRUE(std::regex_search(script, match, offered));
    Words items;
    for (std::size_t index = 0; index < res::kBaudListItems.size(); ++index) {
        // Items of the window's list that have no timing are not expected in the completion.
        if (BaudItemTiming(static_cast<int>(index))) {
            items.emplace(res::kBaudListItems[index]);
        }
    }
    // The list is wrapped with a backslash at the line end. Each such pair becomes a space, or the
    // backslash would count as a word.
    EXPECT_EQ(Split(std::regex_replace(match[1].str(), std::regex(R"(\\\n)"), " ")), items);
}

// The manual's own spelling of an option ("\-\-no\-verify") as typed.
Words ManOptions(const std::string& text) {
    Words options;
    // Matches one or two escaped hyphens followed by a word, which may contain further escaped
    // ones. A plain, unescaped hyphen is not recognised as the start of an option.
    const std::regex option(R"(((?:\\-){1,2})([A-Za-z][A-Za-z0-9]*(?:\\-[A-Za-z0-9]+)*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert(std::regex_replace((*it)[0].str(), std::regex(R"(\\-)"), "-"));
    }
    return options;
}

// The part of the page under the heading .SH NAME, up to the next.
std::string ManSection(const std::string& page, const std::string& name) {
    const std::size_t start = page.find(".SH " + name + "\n");
    EXPECT_NE(start, std::string::npos) << name;
    // In the last section no further heading is found, and the huge length that results makes
    // substr run to the end of the page. If the heading itself is missing, substr throws and ends
    // the test.
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end - start);
}

// Each form of the synopsis by its command ("filter explain"), with the text that follows it; a
// command of two forms (btr RATE, btr BTR0 BTR1) has the text of both.
std::map<std::string, std::string> SynopsisForms(const std::string& synopsis) {
    std::map<std::string, std::string> forms;
    // A form opens with the program's name, may have one .RB or .RI line, and then names its
    // command on a .B line. The lookahead keeps the next form's opening line from being taken for
    // a command. A trailing \-i is left out of the name but stays in the form's text, where it is
    // still found as an option.
    const std::regex form(
        R"(\.B oskarenctl( help)?\n(?:\.R[BI] [^\n]*\n)?(?:\.B (?!oskarenctl)([a-z -]+?)(?: \\-i)?\n)?)");
    std::vector<std::pair<std::string, std::size_t>> starts;
    for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), form), end; it != end; ++it) {
        const std::string name = (*it)[1].matched ? "help" : (*it)[2].str();
        starts.emplace_back(name, static_cast<std::size_t>(it->position()));
    }
    // A form ends where the next one starts, so all starts are collected first; the last form runs
    // to the end of the section.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1].second : synopsis.size();
        forms[starts[i].first] += synopsis.substr(starts[i].second, end - starts[i].second);
    }
    return forms;
}

TEST(ManPageTest, ListsTheTablesCommandsAndOptions) {
    const std::string page = SourceFile("docs/man/oskarenctl.1");
    const CommandLineWords table = TableWords();

    std::map<std::string, std::string> forms = SynopsisForms(ManSection(page, "SYNOPSIS"));
    Words synopsisCommands;
    for (const auto& [name, text] : forms) {
        synopsisCommands.insert(name.substr(0, name.find(' ')));
    }
    EXPECT_EQ(synopsisCommands, TableCommands()) << "the synopsis";
    const Words globals = AllSpellings(table.globals);
    for (const CommandWords& command : table.commands) {
        SCOPED_TRACE(command.name);
        // Fatal, because the lookup below would otherwise quietly create an empty form.
        ASSERT_TRUE(forms.count(command.name) > 0) << "no synopsis of " << command.name;
        Words given;
        for (const std::string& option : ManOptions(forms[command.name])) {
            // Global options may appear in any form and are not in the command's own list, so they
            // would be reported as unknown.
            if (globals.count(option) == 0) {
                given.insert(option);
            }
        }
        ExpectSameOptions(command.options, given, "the synopsis of " + command.name);
    }

    // The commands described, each under .TP as ".B name" or ".BI name ...".
    Words described;
    const std::string commands = ManSection(page, "COMMANDS");
    const std::regex entry(R"(\n\.BI? ([a-z]+(?:\\-[a-z]+)?))");
    for (std::sregex_iterator it(commands.begin(), commands.end(), entry), end; it != end; ++it) {
        const std::size_t before = static_cast<std::size_t>(it->position());
        // The match begins at the line break before the entry, and "\n.TP" is four characters
        // long, so it must start exactly four earlier for .TP to be the line directly above. The
        // section's own heading comes first, so the subtraction cannot go below zero.
        if (commands.rfind("\n.TP", before) == before - 4) {
            described.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
        }
    }
    EXPECT_EQ(described, TableCommands()) << "the COMMANDS section";

    // Every option, global or a command's, under .TP in OPTIONS.
    Spellings every = table.globals;
    // Options shared by several commands are added repeatedly, which does no harm to the
    // comparison.
    for (const CommandWords& command : table.commands) {
        every.insert(every.end(), command.options.begin(), command.options.end());
    }
    Words listed;
    const std::string options = ManSection(page, "OPTIONS");
    std::istringstream lines(options);
    bool afterTp = false;
    for (std::string text; std::getline(lines, text);) {
        if (afterTp) {
            const Words found = ManOptions(text);
            listed.insert(found.begin(), found.end());
        }
        // Set after the line has been read, so only the line right below a bare .TP counts;
        // options mentioned in the descriptions are ignored.
        afterTp = text == ".TP";
    }
    ExpectSameOptions(every, listed, "the OPTIONS section");
}

}  // namespace
}  // namespace oskaren::ctl
