#pragma once

// The serial ports that have hardware behind them, in the order "COM1", "COM2"... number them.

#include <filesystem>
#include <string>
#include <vector>

namespace oskaren::platform {

struct KernelPort {
    std::string name;  // e.g. "ttyUSB0"
    std::string prefix;
    int index = 0;
};

// USB adapters first, since those are what a gateway is usually plugged in through, then the
// UARTs: ttyS before other prefixes (on boards that have both it is the one on the pin header),
// the rest by prefix; within a prefix by number. The console is never listed. dev and sys are
// the roots of /dev and /sys.
std::vector<KernelPort> PhysicalPorts(const std::filesystem::path& dev,
                                      const std::filesystem::path& sys);

}  // namespace oskaren::platform
