#include "tools/virtual_gateway/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "res/version.h"

namespace oskaren::tools {
namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number low, Number high, Number* value, int base = 10) {
    Number parsed{};
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, parsed, base);
    if (text.empty() || failure != std::errc() || stop != end || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// "AA,00": one to three bytes of one or two hex digits.
bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>* bytes) {
    std::vector<std::uint8_t> parsed;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        unsigned value = 0;
        if (item.size() > 2 || !ParseNumber(item, 0u, 0xFFu, &value, 16)) {
            return false;
        }
        parsed.push_back(static_cast<std::uint8_t>(value));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (parsed.size() > 3) {
        return false;
    }
    *bytes = std::move(parsed);
    return true;
}

// "read,write": one or more command names, as the log lines name them.
bool ParseKinds(std::string_view text, std::set<RequestKind>* kinds) {
    static constexpr std::pair<std::string_view, RequestKind> NAMES[] = {
        {"probe", RequestKind::Probe},
        {"self-test", RequestKind::SelfTest},
        {"read", RequestKind::ReadParams},
        {"write", RequestKind::WriteParams}};
    std::set<RequestKind> parsed;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const auto* named = std::find_if(std::begin(NAMES), std::end(NAMES),
                                         [item](const auto& name) { return name.first == item; });
        if (named == std::end(NAMES)) {
            return false;
        }
        parsed.insert(named->second);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    *kinds = std::move(parsed);
    return true;
}

bool TakesValue(std::string_view name) {
    return name == "--port" || name == "--runtime-dir" || name == "--log" || name == "--delay" ||
           name == "--read-length" || name == "--self-test" || name == "--ack" ||
           name == "--faults-on";
}

bool IsFlag(std::string_view name) {
    return name == "--silent" || name == "--wrong-ack" || name == "--store-altered" ||
           name == "--help" || name == "-h" || name == "--version";
}

// Stores value of option name; false when the value is not acceptable.
bool Apply(std::string_view name, const std::string& value, GatewayCommandLine* line,
           std::string* expected) {
    if (name == "--port") {
        *expected = "a number from 1 to " + std::to_string(PORT_NUMBER_MAX);
        return ParseNumber(std::string_view(value), 1, PORT_NUMBER_MAX, &line->port);
    }
    if (name == "--delay") {
        *expected = "milliseconds from 0 to " + std::to_string(DELAY_MS_MAX);
        return ParseNumber(std::string_view(value), std::uint32_t{0}, DELAY_MS_MAX,
                           &line->options.delayMs);
    }
    if (name == "--read-length") {
        *expected = "a byte count from 0 to " + std::to_string(READ_LENGTH_MAX);
        std::size_t length = 0;
        if (!ParseNumber(std::string_view(value), std::size_t{0}, READ_LENGTH_MAX, &length)) {
            return false;
        }
        line->options.readLength = length;
        return true;
    }
    if (name == "--self-test" || name == "--ack") {
        *expected = "one to three hex bytes separated by commas, such as AA,00";
        return ParseHexBytes(
            value, name == "--ack" ? &line->options.ackReply : &line->options.selfTestReply);
    }
    if (name == "--faults-on") {
        *expected = "one or more of probe, self-test, read, write separated by commas";
        return ParseKinds(value, &line->options.faultsOn);
    }
    *expected = "a path";
    if (value.empty()) {
        return false;
    }
    (name == "--log" ? line->logFile : line->runtimeDir) = value;
    return true;
}

}  // namespace

std::optional<GatewayCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                   std::string* error) {
    GatewayCommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t equals = arg.find('=');
        const bool inlineValue = arg.starts_with("--") && equals != std::string::npos;
        const std::string name = inlineValue ? arg.substr(0, equals) : arg;
        if (IsFlag(name)) {
            if (inlineValue) {
                *error = name + " takes no value";
                return std::nullopt;
            }
            if (name == "--silent") {
                line.options.silent = true;
            } else if (name == "--wrong-ack") {
                line.options.ackReply = {WRONG_ACK};
            } else if (name == "--version") {
                line.version = true;
            } else if (name == "--store-altered") {
                line.options.storeAltered = true;
            } else {
                line.help = true;
            }
            continue;
        }
        if (!TakesValue(name)) {
            *error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        std::string value;
        if (inlineValue) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            *error = name + " needs a value";
            return std::nullopt;
        }
        std::string expected;
        if (!Apply(name, value, &line, &expected)) {
            *error = "invalid value '" + value + "' for " + name + ": expected " + expected;
            return std::nullopt;
        }
    }
    return line;
}

std::string UsageText() {
    return R"(Usage: oskaren-virtual-gateway [OPTION]...
Plays a two-port CAN gateway on a pseudo-terminal published as the virtual serial port COMn,
so that Oskaren can be tried without hardware. Each request and its reply are printed in hex,
one line per exchange. Ends on Ctrl+C or SIGTERM and then withdraws the port.

  --port N               publish as COM<N>, 1 to 99 (default 1)
  --runtime-dir DIR      folder of published ports (default oskaren in $XDG_RUNTIME_DIR,
                         else in /run/user/<uid>, each only when it is your own folder
                         closed to other users, else ~/.oskaren)
  --log FILE             also append every line to FILE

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
  --faults-on KIND[,KIND...]
                         limit the faults above to these commands, each one of probe,
                         self-test, read, write (default: all four); the others are
                         answered as a sound gateway would

  -h, --help             show this help and exit
      --version          show the version and exit

Exit status: 0 when ended by a signal, 1 when the port cannot be served, 2 on a bad option.
)";
}

std::string VersionText() {
    return res::ProgramVersion("oskaren-virtual-gateway") + "\n";
}

}  // namespace oskaren::tools
