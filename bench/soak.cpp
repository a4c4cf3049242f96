// Soak: read/write cycles against the in-process virtual gateway through the link and the
// model, as the window would run them, checking every byte and watching memory and open
// descriptors. Usage: soak [cycles]   (each cycle takes its real waits: about 0.6 s)

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "link/exchanges.h"
#include "link/serial_link.h"
#include "model/config_form.h"
#include "model/hex_text.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace {

// The form already holds what is to be written; the soak has no controls to pull from.
struct NoWindow : oskaren::HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(oskaren::FormText, int) override { ++formatErrors; }
    void ShowNoSelection(oskaren::FormIndex) override { ++formatErrors; }
    int formatErrors = 0;
};

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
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

std::string Hex(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", a, b, c, d);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int warmUp = cycles > 20 ? 10 : 0;

    tools::InProcessGateway gateway;
    if (!gateway.IsServing() || TheSerialLink().OpenPort(gateway.Number(), 9600) != 1) {
        std::fprintf(stderr, "soak: no gateway to talk to: %s\n", gateway.Error().c_str());
        return 1;
    }

    ConfigForm form;
    NoWindow window;
    int lost = 0;
    long rssAtStart = 0;
    int fdsAtStart = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warmUp) {
            rssAtStart = ResidentKiB();
            fdsAtStart = OpenDescriptors();
        }
        gateway.ForgetExchanges();
        ParamBlock read{};
        if (!ReadParamBlock(TheSerialLink(), read)) {
            ++lost;
            continue;
        }
        form.FillFromBlock(read);
        // A different value in every cycle, so a stale or lost write shows in the next read.
        const auto n = static_cast<std::uint8_t>(cycle);
        form.m_codeA = Hex(n, n ^ 0xFF, 0x5A, n);
        form.m_maskB = Hex(0x0D, 0x11, 0x13, n);
        form.m_btr1A = Hex(n, 0, 0, 0).substr(0, 2);
        form.m_direction = cycle % 3;
        TheSerialLink().PurgeAll();
        const WriteBlock write = BuildWriteBlock(form, window);
        if (!write.block || !WriteParamBlock(TheSerialLink(), *write.block)) {
            ++lost;
            continue;
        }
        ParamBlock stored = gateway.Gateway().Block();
        // Byte 0 is the command and the gateway keeps its own versions in bytes 36 to 39.
        for (std::size_t i = 1; i < 36; ++i) {
            if (stored[i] != (*write.block)[i]) {
                ++lost;
                break;
            }
        }
    }
    const long rssAtEnd = ResidentKiB();
    const int fdsAtEnd = OpenDescriptors();
    TheSerialLink().ClosePort();

    std::printf("soak: %d read/write cycles, %d lost or changed, %d format errors\n", cycles, lost,
                window.formatErrors);
    std::printf("soak: resident memory %ld KiB after warm-up, %ld KiB at the end (%+ld KiB)\n",
                rssAtStart, rssAtEnd, rssAtEnd - rssAtStart);
    std::printf("soak: open descriptors %d after warm-up, %d at the end\n", fdsAtStart, fdsAtEnd);
    return lost == 0 && fdsAtEnd == fdsAtStart ? 0 : 1;
}
