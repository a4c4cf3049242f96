/*
 * Pins the JSON line that LogLine builds from a PortResult, a RecordContext and, for a station, a
 * UnitRecord. The first expectation compares the whole text, so key order and spacing count as
 * much as the values; the later ones look only for fragments. One result is filled step by step
 * and used again, so the order matters: its self-test may be set only after the comparison that
 * expects null for it.
 */
#include "line/record/record_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

namespace oskaren::line {
namespace {

TEST(LogLine, RecordsWhoWhenWhichUnitWhatAndTheResultInOneLine) {
    PortResult result;
    result.port = {"COM3",  "/dev/ttyUSB0", "A1B2C3", "USB-Serial", "/dev/serial/by-id/usb-x",
                   nullptr, true,           ""};
    result.outcome = Outcome::GatewayFailed;
    result.reason = "verify-mismatch";
    result.message = "the gateway acknowledged the write but holds other values: portA.btr0";
    result.settings = GatewaySettings{};
    result.settings->fwVersion = {0x01, 0x02};
    result.settings->hwVersion = {0x0A, 0x0B};
    // The empty braces zero the block, which is what the expected blockSha256 rests on. No found
    // or read-back block is set, so those two digests come out as null.
    result.sentBlock = ParamBlock{};
    result.written = true;
    // 2026-12-22 11:17:08.353 UTC, and 712.25 ms later
    result.startedAt =
        std::chrono::system_clock::time_point{std::chrono::milliseconds(1797938228353)};
    // 8.353 s plus 0.71225 s is 9.06525 s, which the line shows in whole milliseconds as 09.065.
    // The duration is not worked out from the two times: elapsedMs is set by itself and keeps its
    // fraction.
    result.endedAt = result.startedAt + std::chrono::microseconds(712250);
    result.elapsedMs = 712.25;
    const RecordContext context{"station",    "0123abcd", "line-3", {{"operator", "anna"}},
                                "plant.json", "",         "",       {}};
    const UnitRecord unit{17, "A123"};
    // The version macro is joined to the raw strings by the compiler, so it has to be a string
    // literal.
    EXPECT_EQ(
        LogLine("write", result, context, &unit),
        R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":")" OSKAREN_PROJECT_VERSION
        R"(","host":"line-3","runId":"0123abcd","command":"station","tags":{"operator":"anna"},)"
        R"("settingsFile":"plant.json","operation":"write","start":"2026-12-22T11:17:08.353Z",)"
        R"("end":"2026-12-22T11:17:09.065Z","durationMs":712.25,"port":"COM3",)"
        R"("device":"/dev/ttyUSB0","byId":"/dev/serial/by-id/usb-x","usbProduct":"USB-Serial",)"
        R"("usbSerial":"A1B2C3","unitNumber":17,"unitId":"A123","firmwareVersion":"0102",)"
        R"("hardwareVersion":"0A0B",)"
        // SHA-256 of 40 zero bytes
        R"("blockSha256":"2c34ce1df23b838c5abf2a7f6437cca3d3067ed509ff25f11df6b11b582b51eb",)"
        R"("foundSha256":null,"readBackSha256":null,)"
        R"("written":true,"verified":false,"writeSkipped":false,"verifySkipped":false,)"
        R"("selfTest":null,"cloneSource":null,"cloneSourceSha256":null,"result":"gateway-failed",)"
        R"("reason":"verify-mismatch","received":null,"message":"the gateway acknowledged the )"
        R"(write but holds )"
        R"(other values: portA.btr0"})");

    // Nothing read: no versions; nothing opened: no device; not a station: no unit.
    PortResult missing;
    // Empty texts in the port must reach the line as null, not as "".
    missing.port = {"COM9", "", "", "", "", nullptr, true, "COM1"};
    missing.outcome = Outcome::NotOpened;
    missing.reason = "missing";
    missing.message = "COM9 names no serial device now";
    const std::string line = LogLine("probe", missing, context);
    EXPECT_NE(line.find(R"("device":null,"byId":null,"usbProduct":null,"usbSerial":null,)"
                        R"("unitNumber":null,"unitId":null,"firmwareVersion":null,)"
                        R"("hardwareVersion":null,"blockSha256":null,"foundSha256":null,)"
                        R"("readBackSha256":null,"written":false,)"),
              std::string::npos)
        << line;

    // A channel self-test as it came back; one that drew no status has no channels.
    result.selfTest = SelfTestStatus{true, true, false};
    // The flags are, in order, replied, channel A and channel B: true gives "normal" and false
    // "faulty".
    EXPECT_NE(LogLine("write", result, context, &unit)
                  .find(R"("verifySkipped":false,"selfTest":{"replied":true,"channelA":"normal",)"
                        R"("channelB":"faulty"},"cloneSource")"),
              std::string::npos);
    result.selfTest = SelfTestStatus{};
    EXPECT_NE(LogLine("write", result, context, &unit).find(R"("selfTest":{"replied":false},)"),
              std::string::npos);
}

}  // namespace
}  // namespace oskaren::line
