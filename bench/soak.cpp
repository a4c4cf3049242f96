// Soak: read/write cycles against the in-process virtual gateway through the link and the
// model, as the window would run them, checking every byte and watching memory and open
// descriptors. Usage: soak [CYCLES]   (each cycle takes its real waits: about 0.6 s)

#include <dirent.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "bench/soak_cycle.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace {

// Repeats the read, change and write-back cycle on one open link and compares the process's memory
// and descriptor count after a warm-up with those at the end. main checks the argument, starts the
// gateway, opens the link to it and hands the same form and hooks to each RunSoakCycle call, so
// their state carries over from cycle to cycle. A lost cycle is reported and counted, and the run
// goes on.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number starts after the six characters of the label; strtol skips the blanks before
        // it and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count - 3;  // ".", ".." and the descriptor of the listing itself
}

constexpr int MAX_CYCLES = 10000000;

constexpr char USAGE[] =
    "Usage: soak [CYCLES]\n"
    "Runs CYCLES read/write cycles (default 1000, at most 10000000) against an in-process\n"
    "virtual gateway through the link and the model, as the window would, checking every byte\n"
    "and watching memory and open descriptors. Each cycle takes its real waits, about 0.6 s.\n"
    "Exit status: 0 when no cycle was lost and no descriptor leaked, 1 otherwise, 2 on a bad\n"
    "argument.\n";

// A whole number of cycles from 1 to MAX_CYCLES; nothing for anything else.
std::optional<int> ParseCycles(std::string_view text) {
    int cycles = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cycles);
    // Parsing must use up the whole text: "12x" stops early and is refused, as are an empty text,
    // a leading plus sign and a number too large for int.
    if (error != std::errc{} || end != text.data() + text.size() || cycles < 1 ||
        cycles > MAX_CYCLES) {
        return std::nullopt;
    }
    return cycles;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    int cycles = 1000;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc > 2) {
        std::fprintf(stderr, "soak: one argument at most, the number of cycles\n%s", USAGE);
        return 2;
    }
    if (argc == 2 && !ParseCycles(argv[1])) {
        std::fprintf(stderr, "soak: %s is no number of cycles from 1 to %d\n%s", argv[1],
                     MAX_CYCLES, USAGE);
        return 2;
    }
    if (argc == 2) {
        cycles = *ParseCycles(argv[1]);
    }
    // Longer runs take their baseline after ten cycles, so that first-use allocations do not pass
    // for growth; with 20 cycles or fewer it is taken before the first.
    const int warmUp = cycles > 20 ? 10 : 0;

    tools::InProcessGateway gateway;
    if (!gateway.IsServing() ||
        TheSerialLink().OpenPort(gateway.Number(), GATEWAY_BAUD_RATE) != 1) {
        std::fprintf(stderr, "soak: no gateway to talk to: %s\n", gateway.Error().c_str());
        return 1;
    }

    ConfigForm form;
    bench::SoakHooks hooks;
    int lost = 0;
    long rssAtStart = 0;
    int fdsAtStart = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Reached exactly once, since warmUp is always below cycles: with 1000 cycles, the
        // baseline is read when cycles 0 to 9 are done.
        if (cycle == warmUp) {
            rssAtStart = ResidentKiB();
            fdsAtStart = OpenDescriptors();
        }
        const bench::SoakCycleResult result =
            bench::RunSoakCycle(TheSerialLink(), gateway, form, hooks, cycle);
        if (result.lost != bench::SoakCycleResult::Lost::None) {
            ++lost;
            std::fprintf(stderr, "soak: %s\n", bench::DescribeLostCycle(cycle, result).c_str());
        }
    }
    // Measured before the port closes, because the baseline was taken with it open; closing first
    // would upset the comparison of descriptors.
    const long rssAtEnd = ResidentKiB();
    const int fdsAtEnd = OpenDescriptors();
    TheSerialLink().ClosePort();

    std::printf("soak: %d read/write cycles, %d lost or changed, %d format errors\n", cycles, lost,
                hooks.formatErrors);
    std::printf("soak: resident memory %ld KiB after warm-up, %ld KiB at the end (%+ld KiB)\n",
                rssAtStart, rssAtEnd, rssAtEnd - rssAtStart);
    std::printf("soak: open descriptors %d after warm-up, %d at the end\n", fdsAtStart, fdsAtEnd);
    // Memory growth and format errors are only printed; the exit status rests on lost cycles and
    // on the descriptor count being equal, so a lower count fails too.
    return lost == 0 && fdsAtEnd == fdsAtStart ? 0 : 1;
}
