#include "platform/serial/com_ports.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/serial/physical_ports.h"
#include "platform/serial/usb_facts.h"

namespace oskaren::platform {

namespace {

namespace fs = std::filesystem;

fs::path RuntimeOf(const PortRoots& roots) {
    return roots.runtime.empty() ? DefaultRuntimeDir() : roots.runtime;
}

// The live virtual ports given keep the numbers they were published under; the physical ports take
// the remaining numbers from 1 up in their fixed order, so a virtual port never hides one.
std::vector<ComPortEntry> CollectPorts(const PortRoots& roots, std::vector<ComPortEntry> ports,
                                       bool withDescriptions) {
    std::set<int> taken;
    for (const ComPortEntry& port : ports) {
        taken.insert(port.number);
    }
    int next = 1;
    for (const KernelPort& kernel : PhysicalPorts(roots.dev, roots.sys)) {
        while (taken.count(next) != 0) {
            ++next;
        }
        ComPortEntry port;
        port.number = next++;
        port.device = (roots.dev / kernel.name).string();
        if (withDescriptions) {
            port.description = UsbAttribute(roots.sys, kernel.name, "product");
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    return ports;
}

PortRoots& Roots() {
    static PortRoots roots = [] {
        PortRoots defaults;
        defaults.runtime = DefaultRuntimeDir();
        return defaults;
    }();
    return roots;
}

}  // namespace

std::vector<ComPortEntry> ListComPorts(const PortRoots& roots) {
    return CollectPorts(roots, LiveVirtualPorts(RuntimeOf(roots)), true);
}

std::optional<std::string> ResolveComName(const std::string& name, const PortRoots& roots) {
    const std::optional<int> number = ComNumber(name);
    if (!number) {
        return std::nullopt;
    }
    // A published number is never given to a physical port, so the scan of /dev and /sys that
    // numbers those is needed only for the other numbers.
    std::vector<ComPortEntry> virtualPorts = LiveVirtualPorts(RuntimeOf(roots));
    for (const ComPortEntry& port : virtualPorts) {
        if (port.number == *number) {
            return port.device;
        }
    }
    for (const ComPortEntry& port : CollectPorts(roots, std::move(virtualPorts), false)) {
        if (port.number == *number) {
            return port.device;
        }
    }
    return std::nullopt;
}

const PortRoots& CurrentPortRoots() {
    return Roots();
}

void SetPortRoots(PortRoots roots) {
    Roots() = std::move(roots);
}

SerialOpenResult OpenComPort(const std::string& name) {
    const std::optional<std::string> device = ResolveComName(name, CurrentPortRoots());
    if (!device) {
        SerialOpenResult nothing;
        nothing.failure = OpenFailure::NoSuchDevice;
        return nothing;
    }
    return OpenSerialDevice(*device);
}

}  // namespace oskaren::platform
