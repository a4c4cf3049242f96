/*
 * Checks how a run's port results become one exit code, and how a station's unit becomes one line
 * of text. Both tests build PortResult values in memory and compare what the report functions
 * return, so no port or gateway is needed.
 */
#include "tools/oskarenctl/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

TEST(ExitCodeOf, TheWorstFailureOfTheRunDecides) {
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;
        int code;
    };
    // Not opened outranks gateway failed, which outranks different. Those pairs appear in both
    // orders, so code that took the first or last failure would not pass. No ports at all counts
    // as success.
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

TEST(StationUnitText, NamesTheUnitTheResultTheTimeAndTheVersion) {
    PortResult result;
    result.port = {"COM5", "/dev/ttyUSB0", "", "", ""};
    // 712 ms is shown in seconds with two decimals, as 0.71.
    result.elapsedMs = 712;
    result.settings = GatewaySettings{};
    result.settings->fwVersion = {0x01, 0x02};
    EXPECT_EQ(StationUnitText({17, &result, "A123", 17, 0}),
              "#17 COM5 PASS 0.71 s fw 0102 id A123");
    EXPECT_EQ(StationUnitText({19, &result, "A123", 18, 0, true, UnitRepeat::Confirmed, 17}),
              "#19 COM5 PASS 0.71 s fw 0102 id A123, confirmed repeat of #17");
    // The units hold a pointer to this one result, so the changes here show in the lines below.
    result.outcome = Outcome::GatewayFailed;
    result.reason = "write-refused";
    result.message = "the gateway did not acknowledge the write";
    // An empty id drops the "id" words altogether.
    EXPECT_EQ(StationUnitText({18, &result, "", 17, 1}),
              "#18 COM5 FAIL write-refused 0.71 s fw 0102: the gateway did not acknowledge the "
              "write");
    // The repeat note stands after the id and before the colon that opens the message.
    EXPECT_EQ(StationUnitText({20, &result, "B7", 18, 2, true, UnitRepeat::Retest, 16}),
              "#20 COM5 FAIL write-refused 0.71 s fw 0102 id B7, retest of #16: the gateway did "
              "not acknowledge the write");
}

}  // namespace
}  // namespace oskaren::ctl
