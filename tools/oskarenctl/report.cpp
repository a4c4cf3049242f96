#include "tools/oskarenctl/report.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

std::string UtcTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Wide enough for any year the compiler can imagine, so the format is never cut short.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// A value as the settings file writes it is JSON text; anything else stays a string.
nlohmann::ordered_json JsonValue(const std::string& text) {
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(text, nullptr, false);
    return value.is_discarded() ? nlohmann::ordered_json(text) : value;
}

void AddVersions(const PortResult& result, nlohmann::ordered_json& entry) {
    entry["firmwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->fwVersion)) : nullptr;
    entry["hardwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->hwVersion)) : nullptr;
}

}  // namespace

int ExitCodeOf(const std::vector<PortResult>& results) {
    int code = EXIT_ALL_OK;
    for (const PortResult& result : results) {
        switch (result.outcome) {
            case Outcome::NotOpened:
                return EXIT_NOT_OPENED;
            case Outcome::GatewayFailed:
                code = EXIT_GATEWAY_FAILED;
                break;
            case Outcome::Different:
                if (code == EXIT_ALL_OK) {
                    code = EXIT_DIFFERENT;
                }
                break;
            case Outcome::Ok:
                break;
        }
    }
    return code;
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Different:
            return "different";
        case Outcome::NotOpened:
            return "not-opened";
        case Outcome::GatewayFailed:
            break;
    }
    return "gateway-failed";
}

std::string VersionText(const std::array<std::uint8_t, 2>& version) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", version[0], version[1]);
    return text;
}

std::string PortText(const PortResult& result) {
    std::string text = result.port.name;
    if (!result.port.device.empty() && result.port.device != result.port.name) {
        text += " (" + result.port.device + ")";
    }
    text += ": " + result.message + "\n";
    for (const FieldDifference& difference : result.differences) {
        text += "  " + difference.field + ": wanted " + difference.left + ", gateway holds " +
                difference.right + "\n";
    }
    return text;
}

nlohmann::ordered_json PortJson(const PortResult& result) {
    nlohmann::ordered_json entry;
    entry["port"] = result.port.name;
    entry["device"] = TextOrNull(result.port.device);
    entry["usbSerial"] = TextOrNull(result.port.usbSerial);
    entry["result"] = OutcomeName(result.outcome);
    entry["reason"] = TextOrNull(result.reason);
    entry["message"] = result.message;
    AddVersions(result, entry);
    entry["written"] = result.written;
    entry["verified"] = result.verified;
    if (result.selfTest) {
        nlohmann::ordered_json selfTest;
        selfTest["replied"] = result.selfTest->replied;
        if (result.selfTest->replied) {
            selfTest["channelA"] = result.selfTest->channelAOk ? "normal" : "faulty";
            selfTest["channelB"] = result.selfTest->channelBOk ? "normal" : "faulty";
        }
        entry["selfTest"] = selfTest;
    }
    nlohmann::ordered_json differences = nlohmann::ordered_json::array();
    for (const FieldDifference& difference : result.differences) {
        // The values are JSON texts as the file writes them, so they go in as values.
        differences.push_back({{"field", difference.field},
                               {"wanted", JsonValue(difference.left)},
                               {"gateway", JsonValue(difference.right)}});
    }
    entry["differences"] = differences;
    // Microsecond steps keep the figure readable and still fine enough for the bench.
    entry["elapsedMs"] = std::round(result.elapsedMs * 1000.0) / 1000.0;
    entry["waitsMs"] = result.waitsMs;
    return entry;
}

std::string LogLine(const std::string& operation, const PortResult& result,
                    std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line;
    line["time"] = UtcTime(when);
    line["operation"] = operation;
    line["port"] = result.port.name;
    line["device"] = TextOrNull(result.port.device);
    line["usbSerial"] = TextOrNull(result.port.usbSerial);
    AddVersions(result, line);
    line["result"] = OutcomeName(result.outcome);
    line["reason"] = TextOrNull(result.reason);
    line["message"] = result.message;
    return line.dump();
}

}  // namespace oskaren::ctl
