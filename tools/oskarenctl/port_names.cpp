/*
 * Resolves a port name to its device node and lists the COM ports, finding the USB facts by
 * walking sysfs and the by-id folder directly. Links are followed first, because the sysfs lookup
 * goes by the node's own name and the by-id lookup compares resolved paths. File system errors end
 * in empty text or the unresolved path, not in an exception.
 */
#include "tools/oskarenctl/port_names.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace oskaren::ctl {
namespace {

namespace fs = std::filesystem;

// From a tty's device up to the USB device that carries "serial": ttyUSB sits two levels below
// it (port, interface), ttyACM one (interface).
constexpr int SERIAL_SEARCH_DEPTH = 4;

// Case counts here: "com3" is taken for a path.
bool IsComName(const std::string& name) {
    return name.starts_with("COM") && name.find('/') == std::string::npos;
}

std::string RealPath(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? path : real.string();
}

std::optional<std::string> FirstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    // No file or no line gives nullopt, while a blank line gives empty text.
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
        line.pop_back();
    }
    return line;
}

// Compares whole path components, so "/sys2/a" is not inside "/sys", as a plain text prefix would
// have it. A path counts as inside itself.
bool IsInside(const fs::path& path, const fs::path& top) {
    auto pathAt = path.begin();
    for (auto topAt = top.begin(); topAt != top.end(); ++topAt, ++pathAt) {
        if (pathAt == path.end() || *pathAt != *topAt) {
            return false;
        }
    }
    return true;
}

// The "serial" attribute of the USB device above the tty; never looks outside roots.sys.
std::string UsbSerial(const platform::PortRoots& roots, const std::string& device) {
    std::error_code error;
    const fs::path top = fs::canonical(roots.sys, error);
    if (error) {
        return {};
    }
    const std::string kernelName = fs::path(device).filename().string();
    // Resolves the link into the device tree, where the parents are the real ones. A tty without a
    // device sets error, and the loop is skipped.
    fs::path dir = fs::canonical(roots.sys / "class/tty" / kernelName / "device", error);
    // For a ttyUSB the looks go to the port, the interface and then the USB device, so the third
    // finds the serial; for a ttyACM the second does.
    for (int depth = 0; !error && depth < SERIAL_SEARCH_DEPTH && dir != top && IsInside(dir, top);
         ++depth) {
        if (std::optional<std::string> serial = FirstLine(dir / "serial")) {
            return *serial;
        }
        dir = dir.parent_path();
    }
    return {};
}

std::string ByIdName(const platform::PortRoots& roots, const std::string& device) {
    std::error_code error;
    // With the error code, a missing folder just ends the loop.
    for (fs::directory_iterator it(roots.dev / "serial/by-id", error), end; !error && it != end;
         it.increment(error)) {
        // Matches only if device has had its links resolved already.
        if (RealPath(it->path().string()) == device) {
            return it->path().string();
        }
    }
    return {};
}

}  // namespace

NamedPort ResolvePortName(const std::string& name, const platform::PortRoots& roots) {
    NamedPort port;
    port.name = name;
    if (IsComName(name)) {
        if (const std::optional<std::string> device = platform::ResolveComName(name, roots)) {
            port.device = RealPath(*device);
        }
    } else {
        // Whatever is not a COM name is treated as a path, existing or not.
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
        // Virtual ports get no USB facts, but their holders are still looked up below.
        if (!entry.isVirtual) {
            listing.byId = ByIdName(roots, device);
            listing.usbSerial = UsbSerial(roots, device);
        }
        listing.holders = platform::FindPortHolders(device);
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace oskaren::ctl
