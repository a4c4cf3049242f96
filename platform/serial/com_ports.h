#pragma once

// What "COM1", "COM2"... stand for now: published virtual ports, then the physical ports.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/com_names.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/virtual_ports.h"

namespace oskaren::platform {

// Where serial devices are looked up. The program always uses the defaults; tests point them at
// fake trees and private runtime folders.
struct PortRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    // Folder in which virtual ports are published; empty means DefaultRuntimeDir().
    std::filesystem::path runtime;
};

// The ports "COMn" names right now: live virtual ports first claim their numbers, then USB
// adapters, CDC-ACM devices and UARTs fill the rest in order. The console is never listed.
std::vector<ComPortEntry> ListComPorts(const PortRoots& roots);

// The device that a name such as "COM3" stands for now, or nothing.
std::optional<std::string> ResolveComName(const std::string& name, const PortRoots& roots);

// The lookup that OpenComPort uses; process-wide, like the system's device namespace.
const PortRoots& CurrentPortRoots();
void SetPortRoots(PortRoots roots);

// Resolves name ("COMn") by CurrentPortRoots() and opens the device. A name that maps to nothing
// fails with NoSuchDevice and an empty device.
SerialOpenResult OpenComPort(const std::string& name);

}  // namespace oskaren::platform
