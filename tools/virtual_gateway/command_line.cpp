/*
 * Turns the program's arguments into a GatewayCommandLine, or into one message about the first
 * mistake found. CLI11 only splits the words and collects each option's raw strings; two tables,
 * one for flags and one for options with a value, pair each name with the function that stores it.
 * ParseCommandLine applies the flags, then the values, and last checks the options against each
 * other. Each parser fills a local value first and writes its target only on success. The help and
 * version texts are built here as well, but printing them is left to the caller.
 */
#include "tools/virtual_gateway/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "res/version.h"

namespace oskaren::tools {
namespace {

// Target is Number, or a std::optional of it for an option that stays unset unless given.
template <typename Number, typename Target>
bool ParseNumber(std::string_view text, Number low, Number high, Target* value, int base = 10) {
    // Number is deduced from both bounds, so these must have the same type; the target may differ,
    // as an optional does.
    Number parsed{};
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and takes no plus sign, and it takes a minus sign only for signed
    // types. It stops at the first character that does not fit, so "12x" parses as 12 with stop at
    // the x, which the next test refuses. A number too large for the type comes back as a failure
    // and does not wrap round.
    const auto [stop, failure] = std::from_chars(text.data(), end, parsed, base);
    if (text.empty() || failure != std::errc() || stop != end || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// "a,b,c": each item between the commas to parseItem, stopping at the first it refuses.
template <typename ParseItem>
bool ForEachItem(std::string_view text, ParseItem parseItem) {
    // parseItem is called at least once, and empty items are passed on too: "" gives one empty
    // item, and "3," gives "3" and then an empty one. The parsers for numbers and hex bytes refuse
    // these, so a stray comma is an error there.
    for (;;) {
        const std::size_t comma = text.find(',');
        // Without a comma left, comma is npos and substr takes all the rest, so the last item
        // needs no code of its own. For "AA,00" the first round passes "AA" and drops three
        // characters, and the second passes "00" and ends.
        if (!parseItem(text.substr(0, comma))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

// "AA,00": one to three bytes of one or two hex digits.
bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>* bytes) {
    std::vector<std::uint8_t> parsed;
    const bool each = ForEachItem(text, [&parsed](std::string_view item) {
        unsigned value = 0;
        // The length is tested apart from the value, because "0AA" is within 0xFF but has three
        // digits. The upper bound also makes the cast to one byte below lossless.
        if (item.size() > 2 || !ParseNumber(item, 0u, 0xFFu, &value, 16)) {
            return false;
        }
        parsed.push_back(static_cast<std::uint8_t>(value));
        return true;
    });
    // Only the upper count needs a test: an empty text has already failed as an empty item, so at
    // least one byte was parsed. "AA,00,01,02" parses item by item and is refused here.
    if (!each || parsed.size() > 3) {
        return false;
    }
    *bytes = std::move(parsed);
    return true;
}

// "read,write": one or more command names, as the log lines name them.
bool ParseKinds(std::string_view text, std::set<RequestKind>* kinds) {
    // A command can be named in --faults-on only if it is listed here. The names shown to the
    // user, in that option's row and in UsageText, are written out separately and must be kept in
    // step.
    static constexpr RequestKind KINDS[] = {RequestKind::Probe, RequestKind::SelfTest,
                                            RequestKind::ReadParams, RequestKind::WriteParams};
    std::set<RequestKind> parsed;
    const bool each = ForEachItem(text, [&parsed](std::string_view item) {
        const auto* named =
            std::find_if(std::begin(KINDS), std::end(KINDS),
                         [item](RequestKind kind) { return KindLabel(kind) == item; });
        if (named == std::end(KINDS)) {
            return false;
        }
        // A set, so that "read,read" means the same as "read".
        parsed.insert(*named);
        return true;
    });
    if (!each) {
        return false;
    }
    *kinds = std::move(parsed);
    return true;
}

// "3,7": unit numbers; their range is checked against --units once every option is known.
bool ParseUnits(std::string_view text, std::set<int>* units) {
    // FixtureMistake relies on the ascending order of the set to find the highest unit named.
    // Repeated numbers collapse into one.
    std::set<int> parsed;
    const bool each = ForEachItem(text, [&parsed](std::string_view item) {
        int unit = 0;
        if (!ParseNumber(item, 1, UNITS_MAX, &unit)) {
            return false;
        }
        parsed.insert(unit);
        return true;
    });
    if (!each) {
        return false;
    }
    *units = std::move(parsed);
    return true;
}

bool ParsePath(std::string_view text, std::filesystem::path* path) {
    // An empty path stands for the default in GatewayCommandLine, so it is not accepted as a given
    // one. Nothing else is checked here, neither that the path exists nor that it can be written.
    if (text.empty()) {
        return false;
    }
    *path = text;
    return true;
}

// An option that takes a value: CLI11 finds it, the row checks and stores it.
struct ValueOption {
    const char* name;
    std::string expected;  // completes "expected ..." in the message for a bad value
    // Returns false for a value it refuses; ParseCommandLine then makes the message from name and
    // expected, so a row needs no error text of its own.
    std::function<bool(const std::string&, GatewayCommandLine*)> apply;
};

// The order of the rows is the order in which values are checked. With "--units x --port 0" the
// complaint is about --port, whose row comes first, although --units was typed first.
std::vector<ValueOption> ValueOptions() {
    return {
        {"--port", "a number from 1 to " + std::to_string(PORT_NUMBER_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), 1, PORT_NUMBER_MAX, &l->port);
         }},
        {"--runtime-dir", "a path",
         [](const std::string& v, GatewayCommandLine* l) { return ParsePath(v, &l->runtimeDir); }},
        {"--log", "a path",
         [](const std::string& v, GatewayCommandLine* l) { return ParsePath(v, &l->logFile); }},
        {"--events", "a path",
         [](const std::string& v, GatewayCommandLine* l) { return ParsePath(v, &l->eventsFile); }},
        {"--delay", "milliseconds from 0 to " + std::to_string(DELAY_MS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             // The zero needs the type of DELAY_MS_MAX; a plain 0 is an int, and Number could not
             // be deduced from two different types. The other unsigned options spell out their
             // lower bound for the same reason.
             return ParseNumber(std::string_view(v), std::uint32_t{0}, DELAY_MS_MAX,
                                &l->options.delayMs);
         }},
        {"--read-length", "a byte count from 0 to " + std::to_string(READ_LENGTH_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), std::size_t{0}, READ_LENGTH_MAX,
                                &l->options.readLength);
         }},
        {"--self-test", "one to three hex bytes separated by commas, such as AA,00",
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseHexBytes(v, &l->options.selfTestReply);
         }},
        {"--ack", "one to three hex bytes separated by commas, such as AA,00",
         [](const std::string& v, GatewayCommandLine* l) {
             // --wrong-ack sets the same field, but flags are applied before values, so --ack wins
             // whichever of the two comes first on the command line.
             return ParseHexBytes(v, &l->options.ackReply);
         }},
        {"--drop-probes", "a percentage from 0 to " + std::to_string(DROP_PERCENT_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), std::uint32_t{0}, DROP_PERCENT_MAX,
                                &l->options.dropProbesPercent);
         }},
        {"--seed",
         "a number from 0 to " + std::to_string(std::numeric_limits<std::uint32_t>::max()),
         [](const std::string& v, GatewayCommandLine* l) {
             // The bound is the type's own maximum, so 4294967296 is refused by from_chars as out
             // of range and not by the comparison with high.
             return ParseNumber(std::string_view(v), std::uint32_t{0},
                                std::numeric_limits<std::uint32_t>::max(), &l->options.seed);
         }},
        {"--restart-after-write", "milliseconds from 0 to " + std::to_string(RESTART_MS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), std::uint32_t{0}, RESTART_MS_MAX,
                                &l->options.restartAfterWriteMs);
         }},
        {"--faults-on", "one or more of probe, self-test, read, write separated by commas",
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseKinds(v, &l->options.faultsOn);
         }},
        {"--units", "a number from 1 to " + std::to_string(UNITS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             // Starting at 1 keeps 0 free to mean that --units was not given, which is how
             // FixtureMistake reads it.
             return ParseNumber(std::string_view(v), 1, UNITS_MAX, &l->fixture.units);
         }},
        {"--present", "milliseconds from 1 to " + std::to_string(PRESENT_MS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             // At least 1 here, while --absent and --swap-within accept 0: units may follow each
             // other without a gap, but a timed stay cannot be empty.
             return ParseNumber(std::string_view(v), std::uint32_t{1}, PRESENT_MS_MAX,
                                &l->fixture.presentMs);
         }},
        {"--absent", "milliseconds from 0 to " + std::to_string(ABSENT_MS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), std::uint32_t{0}, ABSENT_MS_MAX,
                                &l->fixture.absentMs);
         }},
        {"--faulty-units", "unit numbers separated by commas, such as 3,7",
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseUnits(v, &l->fixture.faultyUnits);
         }},
        {"--dead-units", "unit numbers separated by commas, such as 3,7",
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseUnits(v, &l->fixture.deadUnits);
         }},
        {"--swap-within", "milliseconds from 0 to " + std::to_string(SWAP_WITHIN_MS_MAX),
         [](const std::string& v, GatewayCommandLine* l) {
             return ParseNumber(std::string_view(v), std::uint32_t{0}, SWAP_WITHIN_MS_MAX,
                                &l->fixture.swapWithinMs);
         }},
    };
}

// The fixture's options mean nothing without units, and a unit named must be one of them.
std::string FixtureMistake(const GatewayCommandLine& line, const std::set<std::string>& given) {
    // This comes before the test for units, which returns early, because --seed and --drop-probes
    // work without a fixture too.
    if (given.contains("--seed") && !given.contains("--drop-probes")) {
        return "--seed needs --drop-probes";
    }
    if (line.fixture.units == 0) {
        // given holds only the options that take a value, so a name can be looked up even when its
        // value equals the default. --new-node-per-unit is a flag and is never in it, hence the
        // separate test of its field below.
        for (const char* name :
             {"--present", "--absent", "--faulty-units", "--dead-units", "--swap-within"}) {
            if (given.contains(name)) {
                return std::string(name) + " needs --units";
            }
        }
        return line.fixture.newNodePerUnit ? "--new-node-per-unit needs --units" : "";
    }
    for (const auto& [name, units] : {std::pair{"--faulty-units", &line.fixture.faultyUnits},
                                      std::pair{"--dead-units", &line.fixture.deadUnits}}) {
        // The last element of the set is the largest, so testing it covers the rest; ParseUnits
        // has already refused anything below 1. With --units 5 and --faulty-units 3,7 the message
        // is "--faulty-units names unit 7 of 5". An empty set has no last element to read, so that
        // is tested first.
        if (!units->empty() && *units->rbegin() > line.fixture.units) {
            return std::string(name) + " names unit " + std::to_string(*units->rbegin()) + " of " +
                   std::to_string(line.fixture.units);
        }
    }
    return {};
}

// A flag given on the command line, with what it sets. apply returns nothing because a flag
// carries no value that could be refused.
struct FlagOption {
    const char* name;  // CLI11's form, "-h,--help" for two names
    std::function<void(GatewayCommandLine*)> apply;
};

// Each row runs only when its flag was given, so otherwise the field keeps its default. Help and
// version are merely noted: the rest of the line is still checked, and "--help --port 0" is an
// error about --port.
std::vector<FlagOption> FlagOptions() {
    return {
        {"--silent", [](GatewayCommandLine* l) { l->options.silent = true; }},
        {"--wrong-ack", [](GatewayCommandLine* l) { l->options.ackReply = {WRONG_ACK}; }},
        {"--store-altered", [](GatewayCommandLine* l) { l->options.storeAltered = true; }},
        {"--new-node-per-unit", [](GatewayCommandLine* l) { l->fixture.newNodePerUnit = true; }},
        {"-h,--help", [](GatewayCommandLine* l) { l->help = true; }},
        {"--version", [](GatewayCommandLine* l) { l->version = true; }},
    };
}

// A flag given bare reads back as CLI11's word for it; anything else came after an equals sign.
constexpr std::string_view BARE_FLAG = "true";

}  // namespace

// error must not be null, as it is written on success too, when it ends up empty. The result is
// returned only after every check has passed, so a caller never gets a half-filled line.
std::optional<GatewayCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                   std::string* error) {
    CLI::App app("oskaren-virtual-gateway");
    // The help is UsageText, which main prints; unknown words are reported below in our words.
    app.set_help_flag();
    // With extras allowed, CLI11 collects the words it does not know instead of throwing, and they
    // are read from remaining() after the parse.
    app.allow_extras();
    // A value option given twice keeps its last value, as in most tools.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // Each table runs parallel to a vector of CLI11 options: row i belongs to entry i, and the
    // loops below depend on that. The options themselves are owned by app, so the pointers are
    // valid only while it lives.
    const std::vector<ValueOption> values = ValueOptions();
    std::vector<CLI::Option*> valueOptions;
    for (const ValueOption& row : values) {
        // Zero values allowed so that a missing one is ours to report, with what is expected.
        valueOptions.push_back(app.add_option(row.name)->expected(0, 1));
    }
    const std::vector<FlagOption> flags = FlagOptions();
    std::vector<CLI::Option*> flagOptions;
    for (const FlagOption& row : flags) {
        flagOptions.push_back(app.add_flag(row.name));
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // parse works on the vector it is given and changes it, which is one more reason for the
        // copy of args.
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        *error = failure.what();
        return std::nullopt;
    }
    // Only the first unknown word is named. A word that belongs to no option, such as a stray file
    // name, is reported in the same way.
    if (!app.remaining().empty()) {
        *error = "unknown option '" + app.remaining().front() + "'";
        return std::nullopt;
    }

    GatewayCommandLine line;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // One string for each time the flag was given; none means that it is absent.
        const std::vector<std::string>& given = flagOptions[i]->results();
        if (given.empty()) {
            continue;
        }
        // Every occurrence is checked, so "--silent=false" is refused even if a bare --silent
        // follows it.
        if (std::any_of(given.begin(), given.end(), [](const auto& v) { return v != BARE_FLAG; })) {
            *error = flagOptions[i]->get_name() + " takes no value";
            return std::nullopt;
        }
        flags[i].apply(&line);
    }
    std::set<std::string> named;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::vector<std::string>& given = valueOptions[i]->results();
        if (given.empty()) {
            continue;
        }
        named.insert(values[i].name);
        // Only the last value is looked at: "--port x --port 5" gives port 5, and the x is never
        // parsed.
        const std::string& value = given.back();
        // Caught before apply so that a missing value gets a message of its own: a bare --port
        // gives "--port needs a value: a number from 1 to 99", while "--port 100" gets as far as
        // "invalid value '100' for --port".
        if (value.empty()) {
            *error = std::string(values[i].name) + " needs a value: " + values[i].expected;
            return std::nullopt;
        }
        if (!values[i].apply(value, &line)) {
            *error = "invalid value '" + value + "' for " + values[i].name + ": expected " +
                     values[i].expected;
            return std::nullopt;
        }
    }
    *error = FixtureMistake(line, named);
    // The check across options has to wait until all values are stored, since --faulty-units may
    // come before --units on the command line. Its empty answer also clears error for the caller.
    if (!error->empty()) {
        return std::nullopt;
    }
    return line;
}
// The limits and defaults in this text are typed by hand, while the messages for bad values take
// their limits from the constants. Changing DELAY_MS_MAX, for example, corrects the message but
// leaves the 60000 here, and a new row in either table needs its lines here as well.
std::string UsageText() {
    // A raw string, so quotes and line breaks stand as they are printed; a closing parenthesis
    // directly followed by a double quote would end it early.
    return R"(Usage: oskaren-virtual-gateway [OPTION]...
Plays a two-port CAN gateway on a pseudo-terminal published as the virtual serial port COMn,
so that Oskaren can be tried without hardware. Each request and its reply are printed in hex,
one line per exchange, after the answering unit with --units. Ends on Ctrl+C or SIGTERM and
then withdraws the port.

  --port N               publish as COM<N>, 1 to 99 (default 1)
  --runtime-dir DIR      folder of published ports (default oskaren in $XDG_RUNTIME_DIR,
                         else in /run/user/<uid>, each only when it is your own folder
                         closed to other users, else ~/.oskaren)
  --log FILE             also append every line to FILE
  --events FILE          append to FILE one JSON object a line for each exchange, arrival and
                         departure: when, which unit on which device, the request, and the
                         reply or why none was sent

Faults, for tests and demonstrations:
  --silent               never answer; a written block is not stored
  --delay MS             wait MS milliseconds (0 to 60000) before each reply
  --wrong-ack            answer 55 where AA is due (probe, write); the block is not stored
  --store-altered        acknowledge a write with AA but store the block with port A's
                         BTR0 inverted, so that only reading it back shows the fault
  --ack XX[,YY[,ZZ]]     answer probe and write with these hex bytes instead, such as AA,AA;
                         a block is stored only when the answer is AA alone
  --read-length N        answer a read with N bytes (0 to 80): the block, then EE filler
  --self-test XX[,YY[,ZZ]]
                         self-test reply in hex (default AA,AA: both channels normal);
                         one or three bytes make the tool report that no status came back
  --drop-probes PERCENT  lose PERCENT (0 to 100) of the probe replies, drawn for each unit
                         from a stream of its own, so that a run loses the same ones again
  --seed N               seed those streams with N (0 to 4294967295, default 1)
  --restart-after-write MS
                         after acknowledging a write, stay silent MS milliseconds (0 to
                         60000), as a gateway restarting to apply new CAN settings, then
                         answer again holding the block written
  --faults-on KIND[,KIND...]
                         limit the faults above to these commands, each one of probe,
                         self-test, read, write (default: all four); the others are
                         answered as a sound gateway would

A fixture of a production line, on which units come and go on the one published port:
  --units N              units 1 to N (up to 999) take the port in turn, each holding its own
                         block with firmware version 00 N; after the last the port stays empty
  --present MS           each unit stays MS milliseconds (1 to 3600000); without it a unit
                         stays until a line "next" comes on standard input
  --absent MS            the port is empty MS milliseconds (0 to 60000, default 500) between
                         two units: requests are read and dropped, nothing is answered
  --faulty-units N[,N...]
                         the faults above hit only these units; the others are sound
  --dead-units N[,N...]  these units are in the fixture but never answer
  --swap-within MS       each unit leaves with its reply to the first read after a write it
                         acknowledged (its read-back), and the next one is in MS
                         milliseconds (0 to 60000) later, instead of after --absent
  --new-node-per-unit    each unit comes on a device node of its own, as a unit with its own
                         USB adapter does: the port is withdrawn when a unit leaves (a client
                         holding it sees it vanish) and published on a new pseudo-terminal
                         when the next one arrives

  -h, --help             show this help and exit
      --version          show the version and exit

Exit status: 0 when ended by a signal, 1 when the port cannot be served, 2 on a bad option.
)";
}

// The line break is added here, so the caller can print the text as it stands.
std::string VersionText() {
    return res::ProgramVersion("oskaren-virtual-gateway") + "\n";
}

}  // namespace oskaren::tools
