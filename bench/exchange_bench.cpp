// Times each gateway exchange against the in-process virtual gateway on a pseudo-terminal and
// prints the overhead beyond the exchange's fixed waits: quartiles and 95th percentile.
// Usage: exchange_bench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "link/serial_link.h"
#include "platform/serial/sleep.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Exchange {
    const char* name;
    std::uint32_t fixedWaitMs;
    std::function<bool()> run;
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    // As oskaren and oskarenctl run, so that the figures are theirs.
    platform::UseFineTimerSlack();

    tools::InProcessGateway gateway;
    if (!gateway.IsServing()) {
        std::fprintf(stderr, "exchange_bench: %s\n", gateway.Error().c_str());
        return 1;
    }
    if (TheSerialLink().OpenPort(gateway.Number(), 9600) != 1) {
        std::fprintf(stderr, "exchange_bench: cannot open COM%d\n", gateway.Number());
        return 1;
    }

    ParamBlock block = gateway.Gateway().Block();
    block[0] = CMD_WRITE_PARAMS;
    const std::vector<Exchange> exchanges = {
        {"probe", PROBE_WAIT_MS, [] { return ProbeGateway(TheSerialLink()); }},
        {"self-test", SELF_TEST_WAIT_MS, [] { return RunSelfTest(TheSerialLink()).replied; }},
        {"read", READ_WAIT_MS + READ_AFTER_WAIT_MS,
         [] {
             ParamBlock received{};
             return ReadParamBlock(TheSerialLink(), received);
         }},
        {"write", WRITE_WAIT_MS,
         [&block] {
             TheSerialLink().PurgeAll();
             return WriteParamBlock(TheSerialLink(), block);
         }},
    };

    std::printf(
        "Exchange overhead beyond the fixed waits, %d runs each, virtual gateway on a pty\n", runs);
    std::printf("%-10s %10s %10s %10s %10s %10s %8s\n", "exchange", "wait ms", "q1 ms", "median ms",
                "q3 ms", "p95 ms", "failed");
    int failures = 0;
    for (const Exchange& exchange : exchanges) {
        std::vector<double> overheads;
        int failed = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const bool ok = exchange.run();
            const std::chrono::duration<double, std::milli> took = Clock::now() - start;
            overheads.push_back(took.count() - exchange.fixedWaitMs);
            failed += ok ? 0 : 1;
        }
        failures += failed;
        std::printf("%-10s %10u %10.3f %10.3f %10.3f %10.3f %8d\n", exchange.name,
                    exchange.fixedWaitMs, Percentile(overheads, 0.25), Percentile(overheads, 0.5),
                    Percentile(overheads, 0.75), Percentile(overheads, 0.95), failed);
    }
    TheSerialLink().ClosePort();
    return failures == 0 ? 0 : 1;
}
