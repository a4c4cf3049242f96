#include "platform/serial/physical_ports.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>

#include "platform/serial/small_files.h"

namespace oskaren::platform {

namespace {

namespace fs = std::filesystem;

std::optional<KernelPort> SplitKernelName(const std::string& name) {
    std::size_t digitsAt = name.size();
    while (digitsAt > 0 && std::isdigit(static_cast<unsigned char>(name[digitsAt - 1])) != 0) {
        --digitsAt;
    }
    const std::optional<int> index = ParseDigits(std::string_view(name).substr(digitsAt));
    if (digitsAt == 0 || !index) {
        return std::nullopt;
    }
    return KernelPort{name, name.substr(0, digitsAt), *index};
}

bool IsUsbPrefix(const std::string& prefix) {
    return prefix == "ttyUSB" || prefix == "ttyACM";
}

// tty0..tty63 are the virtual consoles: never a serial port, and the most of the names in
// /sys/class/tty, so they are passed over before any of their attributes is read.
bool IsVirtualConsole(const KernelPort& port) {
    return port.prefix == "tty";
}

std::vector<std::string> ListNames(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::set<std::string> ConsoleNames(const fs::path& sys) {
    std::set<std::string> names;
    const std::optional<std::string> active = ReadText(sys / "class/tty/console/active");
    if (!active) {
        return names;
    }
    std::size_t at = 0;
    while (at < active->size()) {
        const std::size_t start = active->find_first_not_of(" \t\n", at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t stop = active->find_first_of(" \t\n", start);
        names.insert(active->substr(start, stop - start));
        at = stop == std::string::npos ? active->size() : stop;
    }
    return names;
}

// Serial core gives every port it knows a "type" attribute; 0 marks a line reserved with no
// UART behind it (the legacy ttyS0..ttyS31 of most PCs). Reading it needs no open of the port.
// A type that cannot be read counts as no UART: a port is numbered only when known to be real.
bool HasSerialHardware(const fs::path& sys, const std::string& name) {
    const std::optional<std::string> text = ReadText(sys / "class/tty" / name / "type");
    return text && Trim(*text) != "0";
}

}  // namespace

std::vector<KernelPort> PhysicalPorts(const fs::path& dev, const fs::path& sys) {
    const std::set<std::string> consoles = ConsoleNames(sys);
    std::vector<KernelPort> ports;
    for (const std::string& name : ListNames(dev)) {
        const std::optional<KernelPort> port = SplitKernelName(name);
        if (port && IsUsbPrefix(port->prefix) && consoles.count(name) == 0) {
            ports.push_back(*port);
        }
    }
    for (const std::string& name : ListNames(sys / "class/tty")) {
        const std::optional<KernelPort> port = SplitKernelName(name);
        if (port && !IsUsbPrefix(port->prefix) && !IsVirtualConsole(*port) &&
            consoles.count(name) == 0 && HasSerialHardware(sys, name) && Exists(dev / name)) {
            ports.push_back(*port);
        }
    }
    const auto rank = [](const KernelPort& port) {
        const int group = port.prefix == "ttyUSB"   ? 0
                          : port.prefix == "ttyACM" ? 1
                          : port.prefix == "ttyS"   ? 2
                                                    : 3;
        return std::tuple<int, const std::string&, int>(group, port.prefix, port.index);
    };
    std::sort(ports.begin(), ports.end(),
              [&](const KernelPort& a, const KernelPort& b) { return rank(a) < rank(b); });
    return ports;
}

}  // namespace oskaren::platform
