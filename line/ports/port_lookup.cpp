/*
 * Turns a port name into a device path, and lists the ports with the programs that hold them. Both
 * go through RealPath first, since the USB lookups take the path's last part as the device's name,
 * which a link would get wrong. A name that leads nowhere leaves device empty, and the names there
 * are go into known for the message.
 */
#include "line/ports/port_lookup.h"

#include <strings.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/serial/com_names.h"
#include "platform/serial/usb_facts.h"
#include "platform/serial/virtual_ports.h"

namespace oskaren::line {
namespace {

namespace fs = std::filesystem;

// "COM3" for "com3": COM names are case-insensitive, as on the window's home system.
std::string ComSpelling(const std::string& name) {
    // Only the prefix is looked at: "comx" turns into "COMx", and ComNumber decides whether that
    // is a COM name.
    if (name.size() < 3 || ::strncasecmp(name.c_str(), "com", 3) != 0) {
        return name;
    }
    return "COM" + name.substr(3);
}

std::string KnownNames(const platform::PortRoots& roots) {
    std::string names;
    for (const platform::ComPortEntry& entry : platform::ListComPorts(roots)) {
        names += (names.empty() ? "" : ", ") + platform::ComName(entry.number);
    }
    return names;
}

// The error_code form of canonical reports failure without throwing; a path that cannot be
// resolved comes back unchanged, so a missing device still reaches the open by its name.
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
    if (name.find('/') != std::string::npos) {
        port.device = RealPath(name);
    } else if (platform::ComNumber(ComSpelling(name))) {
        port.name = ComSpelling(name);
        if (const std::optional<std::string> device = platform::ResolveComName(port.name, roots)) {
            port.device = RealPath(*device);
        }
    } else {
        port.isPortName = false;
    }
    if (port.device.empty()) {
        port.known = KnownNames(roots);
        port.runtimeRefusal = platform::DescribeRuntimeDirRefusal(roots.runtime);
    }
    if (!port.device.empty()) {
        port.usbSerial = UsbSerial(roots, port.device);
        port.usbProduct =
            platform::UsbAttribute(roots.sys, fs::path(port.device).filename().string(), "product");
        port.byId = platform::ByIdLink(roots.dev, port.device);
    }
    return port;
}

std::vector<PortListing> ListPorts(const platform::PortRoots& roots) {
    // Taken before the ports are listed, so the listing uses up part of the limit.
    const auto until = std::chrono::steady_clock::now() + PORTS_HOLDER_SEARCH_LIMIT;
    std::vector<PortListing> listings;
    // Runs in step with listings: devices[i] belongs to listings[i], and the holders found are
    // matched by that index.
    std::vector<std::string> devices;
    for (const platform::ComPortEntry& entry : platform::ListComPorts(roots)) {
        PortListing listing;
        listing.entry = entry;
        devices.push_back(RealPath(entry.device));
        if (!entry.isVirtual) {
            listing.byId = platform::ByIdLink(roots.dev, devices.back());
            listing.usbSerial = UsbSerial(roots, devices.back());
        }
        listings.push_back(std::move(listing));
    }
    // One look through the processes for all the ports, however many are published.
    platform::HolderFindings found = platform::FindPortHoldersUntil(devices, until);
    for (std::size_t i = 0; i < listings.size(); ++i) {
        listings[i].holders = std::move(found.holders[i]);
        // One search covers all the ports, so if it is cut short every listing is marked
        // incomplete.
        listings[i].holdersComplete = found.complete;
    }
    return listings;
}

}  // namespace oskaren::line
