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
#include "link/protocol.h"
#include "link/serial_link.h"
#include "platform/serial/sleep.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs four gateway exchanges in turn over one open serial link and prints a row of timings for
// each. The gateway must be serving before the link opens to its port number, and the link stays
// open until the last run. Each Exchange wraps one call whose result says whether it succeeded;
// its overhead is the elapsed time less what the sleep seam counted meanwhile, and Percentile sums
// up the collected list.
struct Exchange {
    const char* name;
    std::function<bool()> run;
};

// Sorts its own copy, so the caller's list keeps its order. The index is cut to a whole number,
// with no interpolation: 50 values at 0.95 give 0.95 * 49 = 46.55, so index 46. The list must not
// be empty, or size() - 1 wraps round.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    // Text that is no number reads as 0 and becomes one run, which keeps Percentile from getting
    // an empty list.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    // As oskaren and oskarenctl run, so that the figures are theirs.
    platform::UseFineTimerSlack();

    tools::InProcessGateway gateway;
    if (!gateway.IsServing()) {
        std::fprintf(stderr, "exchange_bench: %s\n", gateway.Error().c_str());
        return 1;
    }
    if (TheSerialLink().OpenPort(gateway.Number(), GATEWAY_BAUD_RATE) != 1) {
        std::fprintf(stderr, "exchange_bench: cannot open COM%d\n", gateway.Number());
        return 1;
    }

    ParamBlock block = gateway.Gateway().Block();
    block[0] = CMD_WRITE_PARAMS;
    // The write entry holds block by reference, so block must outlive this list; its purge counts
    // towards the measured time.
    const std::vector<Exchange> exchanges = {
        {"probe", [] { return ProbeGateway(TheSerialLink()); }},
        {"self-test", [] { return RunSelfTest(TheSerialLink()).replied; }},
        {"read",
         [] {
             ParamBlock received{};
             return ReadParamBlock(TheSerialLink(), received);
         }},
        {"write",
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
        std::uint64_t sleptMs = 0;
        for (int i = 0; i < runs; ++i) {
            // The fixed waits as slept, counted by the sleep seam.
            const std::uint64_t sleptBefore = platform::SleptOnThisThread();
            const auto start = Clock::now();
            const bool ok = exchange.run();
            const std::chrono::duration<double, std::milli> took = Clock::now() - start;
            // The counter runs on across exchanges, so only the difference belongs to this run;
            // the table shows the last run's.
            sleptMs = platform::SleptOnThisThread() - sleptBefore;
            overheads.push_back(took.count() - static_cast<double>(sleptMs));
            failed += ok ? 0 : 1;
        }
        failures += failed;
        std::printf("%-10s %10llu %10.3f %10.3f %10.3f %10.3f %8d\n", exchange.name,
                    static_cast<unsigned long long>(sleptMs), Percentile(overheads, 0.25),
                    Percentile(overheads, 0.5), Percentile(overheads, 0.75),
                    Percentile(overheads, 0.95), failed);
    }
    TheSerialLink().ClosePort();
    return failures == 0 ? 0 : 1;
}
