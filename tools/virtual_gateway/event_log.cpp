#include "tools/virtual_gateway/event_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "link/hex_bytes.h"

namespace oskaren::tools {
namespace {

// A device path comes from the system; quoting it properly costs nothing.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string Member(std::string_view name, const std::string& value) {
    return ",\"" + std::string(name) + "\":" + value;
}

std::string Head(std::string_view event, int unit, const std::string& device) {
    return "\"event\":" + Quoted(event) + Member("unit", std::to_string(unit)) +
           Member("device", Quoted(device));
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    return Quoted(HexBytesText(bytes));
}

std::string UtcText(std::chrono::system_clock::time_point wall) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return text;
}

}  // namespace

std::string ServingFields(const std::string& comName, const std::string& device) {
    return Head("serving", 0, device) + Member("port", Quoted(comName));
}

std::string ArrivalFields(int unit, const std::string& device, const ParamBlock& block) {
    return Head("arrives", unit, device) + Member("block", HexText(block));
}

std::string DepartureFields(int unit, const std::string& device, bool afterReadBack) {
    return Head("leaves", unit, device) + Member("afterReadBack", afterReadBack ? "true" : "false");
}

std::string NoMoreUnitsFields() {
    return Head("no-more-units", 0, "");
}

std::string ExchangeFields(const GatewayExchange& exchange, const std::string& device) {
    std::string fields =
        Head("exchange", exchange.unit, device) + Member("kind", Quoted(KindLabel(exchange.kind))) +
        Member("request", HexText(exchange.request)) + Member("reply", HexText(exchange.reply));
    if (exchange.noReply != NoReply::None) {
        fields += Member("noReply", Quoted(NoReplyLabel(exchange.noReply)));
    }
    if (exchange.restartMs > 0) {
        fields += Member("restartMs", std::to_string(exchange.restartMs));
    }
    if (exchange.unitLeaves) {
        fields += Member("unitLeaves", "true");
    }
    return fields;
}

std::string StoppedFields(const std::string& comName) {
    return Head("stopped", 0, "") + Member("port", Quoted(comName));
}

std::string EventLine(const EventTime& time, const std::string& fields) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.sinceStart).count();
    char ms[32];
    std::snprintf(ms, sizeof ms, "%lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    return std::string("{\"ms\":") + ms + Member("time", Quoted(UtcText(time.wall))) + "," +
           fields + "}";
}

EventLog::~EventLog() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool EventLog::Open(const std::filesystem::path& path, std::string* error) {
    m_file = std::fopen(path.c_str(), "ae");
    if (m_file == nullptr) {
        *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::Write(const std::string& fields) {
    std::lock_guard lock(m_mutex);
    if (m_file == nullptr) {
        return;
    }
    const EventTime time{std::chrono::steady_clock::now() - m_start,
                         std::chrono::system_clock::now()};
    const std::string line = EventLine(time, fields) + "\n";
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
}

}  // namespace oskaren::tools
