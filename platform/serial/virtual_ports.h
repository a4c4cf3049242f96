#pragma once

// Virtual serial ports: a program that serves a device (the virtual gateway's pseudo-terminal)
// publishes it under a "COMn" number in the user's runtime folder, and the port lookup finds it
// there while the publisher runs.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/serial/com_names.h"

namespace oskaren::platform {

// /run/user/<uid>/oskaren where /run/user/<uid> exists, else /tmp/oskaren-<uid>.
std::filesystem::path DefaultRuntimeDir();

// The entries in runtimeDir whose publisher still runs; nothing when the folder is unsafe.
std::vector<ComPortEntry> LiveVirtualPorts(const std::filesystem::path& runtimeDir);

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
