#pragma once

// Station record lines as oskarenctl writes them, made to order for the records tests.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace oskaren::test {

struct MadeLine {
    std::string runId = "2105a5cb277b2f584a8523d807f63dfa";
    std::string port = "COM3";
    int unit = 1;
    std::string unitId{};  // empty: null
    std::string start = "2027-01-01T08:00:00.000Z";
    std::string reason{};  // empty: passed
    double durationMs = 1000;
    std::string station = "line-3";
    std::string operatorName = "anna";
    std::string host = "host-1";
};

inline std::string StationLine(const MadeLine& made) {
    nlohmann::ordered_json line;
    line["recordVersion"] = 1;
    line["tool"] = "oskarenctl";
    line["toolVersion"] = "1.0.0.1";
    line["host"] = made.host;
    line["runId"] = made.runId;
    line["command"] = "station";
    line["tags"] = {{"operator", made.operatorName}, {"station", made.station}};
    line["settingsFile"] = "line-config.json";
    line["operation"] = "write";
    line["start"] = made.start;
    line["end"] = made.start;
    line["durationMs"] = made.durationMs;
    line["port"] = made.port;
    line["unitNumber"] = made.unit;
    line["unitId"] =
        made.unitId.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(made.unitId);
    line["result"] = made.reason.empty() ? "ok" : "gateway-failed";
    line["reason"] =
        made.reason.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(made.reason);
    line["message"] = made.reason.empty() ? "written and verified" : "failed: " + made.reason;
    return line.dump();
}

// Lines of a station's run that are no unit's attempt: the run's own start and end, and a unit
// line of an operation the report does not know.
inline std::vector<std::string> RunLinesOf(const std::string& runId) {
    const std::string head =
        R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":"1.0.0.1","host":"host-1",)"
        R"("runId":")" +
        runId + R"(","command":"station","tags":{"operator":"anna","station":"line-3"},)";
    return {
        head + R"("kind":"run-start","time":"2027-01-01T07:59:59.000Z","ports":[]})",
        head + R"("kind":"run-end","time":"2027-01-03T08:00:00.000Z","units":3,"passed":2,)"
               R"("failed":1,"reason":"count-reached"})",
        head + R"("operation":"run-end","port":null,"unitNumber":999,)"
               R"("start":"2027-01-01T08:00:00.000Z","durationMs":1,"result":"ok"})",
        head + R"("operation":"inspect","port":"COM3","unitNumber":998,)"
               R"("start":"2027-01-01T08:00:00.000Z","durationMs":1,"result":"gateway-failed",)"
               R"("reason":"no-answer"})",
    };
}

// A start time minutes after 2027-01-01 08:00 UTC, days later.
inline std::string StartAt(int minutes, int days = 0) {
    char text[64];
    std::snprintf(text, sizeof text, "2027-01-%02dT%02d:%02d:00.000Z", 1 + days, 8 + minutes / 60,
                  minutes % 60);
    return text;
}

}  // namespace oskaren::test
