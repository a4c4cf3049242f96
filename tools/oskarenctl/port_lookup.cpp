/*
 * Resolves port names to the device nodes behind them and gathers USB facts and holders.
 * ResolvePortName takes one name, either a COM name looked up under the given roots or a path,
 * while ListPorts walks the COM ports the platform lists. Both put device paths through RealPath
 * first, so the lookups work on the node and not on a link to it.
 */
#include "tools/oskarenctl/port_lookup.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/serial/usb_facts.h"

namespace oskaren::ctl {
namespace {

namespace fs = std::filesystem;

// Case counts: com3 is taken as a path, and so is COM3/x because of its slash.
bool IsComName(const std::string& name) {
    return name.starts_with("COM") && name.find('/') == std::string::npos;
}

// fs::canonical fails on a path that does not exist; the path then comes back unchanged.
std::string RealPath(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? path : real.string();
}

// The USB serial number of the adapter behind device, a node in roots.dev.
std::string UsbSerial(const platform::PortRoots& roots, const std::string& device) {
    return platform::UsbAttribute(roots.sys, fs::path(device).filename().string(), "serial");
}

}  // namespace

NamedPort ResolvePortName(const std::string& name, const platform::PortRoots& roots) {
    NamedPort port;
    port.name = name;
    // A COM name that resolves to nothing leaves device empty, and usbSerial with it.
    if (IsComName(name)) {
        if (const std::optional<std::string> device = platform::ResolveComName(name, roots)) {
            port.device = RealPath(*device);
        }
    } else {
        port.device = RealPath(name);
    }
    if (!port.device.empty()) {
        port.usbSerial = UsbSerial(roots, port.device);
    }
    return port;
}

std::vector<PortListing> ListPorts(const platform::PortRoots& roots) {
    std::vector<PortListing> listings;
    for (const platform::ComPortEntry& entry : platform::ListComPorts(roots)) {
        PortListing listing;
        listing.entry = entry;
        const std::string device = RealPath(entry.device);
        if (!entry.isVirtual) {
            listing.byId = platform::ByIdLink(roots.dev, device);
            listing.usbSerial = UsbSerial(roots, device);
        }
        listing.holders = platform::FindPortHolders(device);
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace oskaren::ctl
