#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace oskaren::platform {

struct PortHolder {
    pid_t pid = 0;
    std::string program;  // from /proc/<pid>/comm; empty when it cannot be read
};

// How far a search goes: every holder (to list them), or until each device has one (enough
// to refuse an open with a name), which spares root most of the machine's processes.
enum class HolderScope { Every, FirstOfEach };

// The other processes that hold each of devices open right now, by pid, in the order of
// devices. A descriptor counts when it is the same character device (device number), whatever
// node or path it was opened by. This process and processes whose descriptors we may not
// inspect are left out silently, and so is a process holding the master of a pseudo-terminal
// device: it is the device's other end (the virtual gateway), not a competing user, whatever
// slave descriptors it keeps as well. Once stop is requested the search ends at its next
// descriptor with what it has found.
std::vector<std::vector<PortHolder>> FindPortHolders(const std::vector<std::string>& devices,
                                                     HolderScope scope = HolderScope::Every,
                                                     std::stop_token stop = {});
std::vector<PortHolder> FindPortHolders(const std::string& device);

// How many searches through the machine's processes FindPortHolders has started in this
// process: what a single process's own check must not cost, counted for its tests.
std::size_t ProcessSearchesStarted();

// How one process uses a device: it holds the device open, and it serves it (holds the master
// of the pseudo-terminal the device is the slave of), as FindPortHolders judges each process.
struct DeviceUse {
    bool holds = false;
    bool serves = false;
};

// How process pid uses device, from its own descriptors alone; nothing when they may not be
// inspected or the device is no character device.
std::optional<DeviceUse> UseOfDevice(pid_t pid, const std::string& device);

// From /proc/<pid>/comm; empty when it cannot be read.
std::string ProgramName(pid_t pid);

// True for the device number of a pseudo-terminal slave (/dev/pts/N).
bool IsPseudoTerminalSlave(dev_t device);

// True for the device number of a terminal: a pseudo-terminal slave, or a character device of
// the kernel's tty class (serial ports, adapters, consoles). Told without opening the device.
bool IsTerminalDevice(dev_t device);

}  // namespace oskaren::platform
