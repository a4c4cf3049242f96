// Measures what a late reply can still do and how long an exchange can hold its caller, over
// the real link and the in-process virtual gateway on a pseudo-terminal.
//
// First, for every pair of exchanges (the first answered late, the second at once after it
// with its own gateway silent), the smallest lateness after the first one's take at which the
// second is credited with the late reply, scanning up to a limit; pairs whose replies can never
// pass for each other (a 40-byte block for an acknowledgement, ...) are scanned all the same.
// Then the longest each exchange takes with its output stalled, as by flow control.
// Usage: late_replies [step-ms [limit-ms [stall-runs]]]

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "platform/serial/sleep.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace {

using namespace oskaren;
using Clock = std::chrono::steady_clock;

struct Kind {
    const char* name;
    tools::RequestKind request;
    std::uint32_t waitMs;
    std::function<bool()> run;
};

std::vector<Kind> Kinds() {
    return {
        {"probe", tools::RequestKind::Probe, PROBE_WAIT_MS,
         [] { return ProbeGateway(TheSerialLink()); }},
        {"self-test", tools::RequestKind::SelfTest, SELF_TEST_WAIT_MS,
         [] { return RunSelfTest(TheSerialLink()).replied; }},
        {"read", tools::RequestKind::ReadParams, READ_WAIT_MS,
         [] {
             ParamBlock block{};
             return ReadParamBlock(TheSerialLink(), block);
         }},
        {"write", tools::RequestKind::WriteParams, WRITE_WAIT_MS,
         [] {
             TheSerialLink().PurgeAll();
             return WriteParamBlock(TheSerialLink(), tools::DefaultGatewayBlock());
         }},
    };
}

// True when the second exchange took the first one's reply, lateMs after the first's take.
bool Credited(const Kind& first, const Kind& second, std::uint32_t lateMs, bool* ran) {
    tools::InProcessGateway gateway(
        {.delayMs = first.waitMs + lateMs, .faultsOn = {first.request}});
    *ran =
        gateway.IsServing() && TheSerialLink().OpenPort(gateway.Number(), GATEWAY_BAUD_RATE) == 1;
    if (!*ran) {
        return false;
    }
    const bool firstOk = first.run();
    gateway.Gateway().SetOptions({.silent = true});
    const bool credited = !firstOk && second.run();
    TheSerialLink().ClosePort();
    return credited;
}

double StalledMs(const Kind& kind) {
    tools::InProcessGateway gateway;
    if (!gateway.IsServing() ||
        TheSerialLink().OpenPort(gateway.Number(), GATEWAY_BAUD_RATE) != 1) {
        return -1;
    }
    ::tcflow(gateway.SlaveObserver(), TCOOFF);
    const auto start = Clock::now();
    kind.run();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    ::tcflow(gateway.SlaveObserver(), TCOON);
    TheSerialLink().ClosePort();
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t step = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 20;
    const std::uint32_t limit = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 1300;
    const int stallRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (step == 0 || (argc > 1 && std::string(argv[1]) == "--help")) {
        std::fprintf(stderr, "usage: late_replies [step-ms [limit-ms [stall-runs]]]\n");
        return 2;
    }
    platform::UseFineTimerSlack();
    const std::vector<Kind> kinds = Kinds();

    std::printf(
        "Smallest lateness after the take (ms) at which the next exchange is credited,\n"
        "scanned from %u ms in %u ms steps up to %u ms\n",
        LATE_REPLY_LIMIT_MS - 100, step, limit);
    std::printf("%-12s", "first\\next");
    for (const Kind& second : kinds) {
        std::printf(" %12s", second.name);
    }
    std::printf("\n");
    int failures = 0;
    for (const Kind& first : kinds) {
        std::printf("%-12s", first.name);
        for (const Kind& second : kinds) {
            std::string found = "none";
            for (std::uint32_t late = LATE_REPLY_LIMIT_MS - 100; late <= limit; late += step) {
                bool ran = false;
                if (Credited(first, second, late, &ran)) {
                    found = std::to_string(late);
                    failures += late <= LATE_REPLY_LIMIT_MS ? 1 : 0;
                    break;
                }
                if (!ran) {
                    found = "error";
                    ++failures;
                    break;
                }
            }
            std::printf(" %12s", found.c_str());
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    std::printf("\nLongest exchange with its output stalled, %d runs each (ms)\n", stallRuns);
    for (const Kind& kind : kinds) {
        double worst = 0;
        for (int i = 0; i < stallRuns; ++i) {
            worst = std::max(worst, StalledMs(kind));
        }
        std::printf("%-12s %10.1f\n", kind.name, worst);
    }
    return failures == 0 ? 0 : 1;
}
