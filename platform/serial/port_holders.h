#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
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
// slave descriptors it keeps as well. A process whose credentials (real, effective, saved and
// file-system ids, supplementary groups) could open none of the devices by their mode bits is
// not looked through: one that opened a device and then dropped every such credential is
// missed. The search runs on the calling thread alone, so that it costs no more than its time on
// one core. Once stop is requested or until passes, it ends at its next descriptor with what it
// has found.
std::vector<std::vector<PortHolder>> FindPortHolders(
    const std::vector<std::string>& devices, HolderScope scope = HolderScope::Every,
    std::stop_token stop = {},
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
std::vector<PortHolder> FindPortHolders(const std::string& device);

// What a search for every holder found by until, and whether it had looked through every
// process by then; the holders it names hold the devices either way.
struct HolderFindings {
    std::vector<std::vector<PortHolder>> holders;
    bool complete = true;
};
HolderFindings FindPortHoldersUntil(const std::vector<std::string>& devices,
                                    std::chrono::steady_clock::time_point until);

// Called on the searching thread with each process whose descriptors a search looks through;
// tests see through it which processes were skipped and on which thread the search ran. An
// empty function, the default, restores the plain search. Returns the function that was in
// place.
using LookedThroughHook = std::function<void(pid_t)>;
LookedThroughHook SetLookedThroughHook(LookedThroughHook hook);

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
