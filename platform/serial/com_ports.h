#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/serial_device.h"

namespace oskaren::platform {

// Where serial devices are looked up. The program always uses the defaults; tests point them at
// fake trees and private runtime folders.
struct PortRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    // Folder in which virtual ports are published; empty means DefaultRuntimeDir().
    std::filesystem::path runtime;
};

// /run/user/<uid>/oskaren where /run/user/<uid> exists, else /tmp/oskaren-<uid>.
std::filesystem::path DefaultRuntimeDir();

struct ComPortEntry {
    int number = 0;           // n of "COMn", from 1
    std::string device;       // e.g. "/dev/ttyUSB0"
    std::string description;  // e.g. the USB product name, or "virtual gateway"; may be empty
    bool isVirtual = false;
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

// Publishes a device as "COMn" for as long as this object lives and the process runs: a file
// "COMn" in the runtime folder holding the device path and the description, one line each, and
// held with flock(LOCK_EX) by its publisher; readers ignore it once no one holds the lock. The
// entry is removed on destruction.
class VirtualPortPublication {
public:
    // Fails (IsPublished() false, Error() says why) if the folder is unsafe or the number taken.
    VirtualPortPublication(int number, const std::string& device, const std::string& description,
                           const std::filesystem::path& runtimeDir);
    ~VirtualPortPublication();
    VirtualPortPublication(const VirtualPortPublication&) = delete;
    VirtualPortPublication& operator=(const VirtualPortPublication&) = delete;

    bool IsPublished() const { return m_lockFd >= 0; }
    const std::string& Error() const { return m_error; }
    // Removes the entry; safe to call from a signal handler's aftermath and more than once.
    void Withdraw();

private:
    int m_lockFd = -1;  // the entry, open and locked
    std::filesystem::path m_entryPath;
    std::string m_error;
};

}  // namespace oskaren::platform
