#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/com_ports.h"
#include "platform/serial/holder_search.h"
#include "platform/serial/port_holders.h"

namespace oskaren::line {

// A port as the user named it and the device that name stands for now.
struct NamedPort {
    std::string name;       // as given: "COM3", "/dev/ttyUSB0", "/dev/serial/by-id/usb-..."
    std::string device;     // the device node (links followed); empty when the name maps to nothing
    std::string usbSerial;  // the USB serial number of the adapter, when there is one
    std::string usbProduct = {};  // the adapter's USB product string, when there is one
    std::string byId = {};        // the device's /dev/serial/by-id/ name, when it has one
    // The run's one search for other programs holding its ports; none for a port alone.
    std::shared_ptr<const platform::HolderSearch> holderSearch = nullptr;
    bool isPortName = true;  // false: neither "COMn" (n from 1) nor a path
    std::string known = {};  // when device is empty: the COM names there are now, "COM1, COM3"
    // When device is empty: why the virtual ports were not looked at; empty when they were.
    std::string runtimeRefusal = {};
};

// "COMn" (in any case: "com3" is COM3, and is named so) is looked up as the window does; a name
// with a slash is taken as a path to a device; anything else is no port name.
NamedPort ResolvePortName(const std::string& name, const platform::PortRoots& roots);

// Everything `oskarenctl ports` shows about one "COMn".
struct PortListing {
    platform::ComPortEntry entry;
    std::string byId;  // the /dev/serial/by-id/ name of the device; empty when it has none
    std::string usbSerial;
    std::vector<platform::PortHolder> holders;
    // Whether the search for holders looked through every process before its time ran out.
    bool holdersComplete = true;
};

// How long `ports` looks for holders: a busy machine's processes (100,000 descriptors and more,
// some 3 us each) would take a core for a third of a second and more.
inline constexpr std::chrono::milliseconds PORTS_HOLDER_SEARCH_LIMIT{70};

std::vector<PortListing> ListPorts(const platform::PortRoots& roots);

}  // namespace oskaren::line
