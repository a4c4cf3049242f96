#include "tools/oskarenctl/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

TEST(ExitCodeOf, TheWorstFailureOfTheRunDecides) {
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;
        int code;
    };
    const Case cases[] = {
        {"NoPorts", {}, EXIT_ALL_OK},
        {"AllOk", {Outcome::Ok, Outcome::Ok}, EXIT_ALL_OK},
        {"Different", {Outcome::Ok, Outcome::Different}, EXIT_DIFFERENT},
        {"GatewayFailed", {Outcome::Different, Outcome::GatewayFailed}, EXIT_GATEWAY_FAILED},
        {"GatewayFailedFirst", {Outcome::GatewayFailed, Outcome::Different}, EXIT_GATEWAY_FAILED},
        {"NotOpenedLast",
         {Outcome::GatewayFailed, Outcome::Ok, Outcome::NotOpened},
         EXIT_NOT_OPENED},
        {"NotOpenedFirst", {Outcome::NotOpened, Outcome::GatewayFailed}, EXIT_NOT_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PortResult> results;
        for (Outcome outcome : c.outcomes) {
            PortResult result;
            result.outcome = outcome;
            results.push_back(result);
        }
        EXPECT_EQ(ExitCodeOf(results), c.code);
    }
}

TEST(LogLine, RecordsThePortTheGatewayAndTheResultInOneLine) {
    PortResult result;
    result.port = {"COM3", "/dev/ttyUSB0", "A1B2C3", nullptr, true, ""};
    result.outcome = Outcome::GatewayFailed;
    result.reason = "verify-mismatch";
    result.message = "the gateway acknowledged the write but holds other values: portA.btr0";
    result.settings = GatewaySettings{};
    result.settings->fwVersion = {0x01, 0x02};
    result.settings->hwVersion = {0x0A, 0x0B};
    // 2026-12-22 11:17:08.353 UTC
    const std::chrono::system_clock::time_point when{std::chrono::milliseconds(1797938228353)};
    EXPECT_EQ(LogLine("write", result, when),
              R"({"time":"2026-12-22T11:17:08.353Z","operation":"write","port":"COM3",)"
              R"("device":"/dev/ttyUSB0","usbSerial":"A1B2C3","firmwareVersion":"0102",)"
              R"("hardwareVersion":"0A0B","result":"gateway-failed","reason":"verify-mismatch",)"
              R"("message":"the gateway acknowledged the write but holds other values: )"
              R"(portA.btr0"})");

    // Nothing read: no versions; nothing opened: no device.
    PortResult missing;
    missing.port = {"COM9", "", "", nullptr, true, "COM1"};
    missing.outcome = Outcome::NotOpened;
    missing.reason = "missing";
    missing.message = "COM9 names no serial device now";
    const std::string line = LogLine("probe", missing, when);
    EXPECT_NE(line.find(R"("device":null,"usbSerial":null,"firmwareVersion":null,)"
                        R"("hardwareVersion":null,"result":"not-opened")"),
              std::string::npos)
        << line;
}

}  // namespace
}  // namespace oskaren::ctl
