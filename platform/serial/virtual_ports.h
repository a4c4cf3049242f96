#pragma once

// Virtual serial ports: a program that serves a device (the virtual gateway's pseudo-terminal)
// publishes it under a "COMn" number in the user's runtime folder, and the port lookup finds it
// there while the publisher runs.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/serial/com_names.h"

namespace oskaren::platform {

// Where a user's virtual ports are published. Only a folder that the user owns and no one else
// may enter can hold them; a predictable name in a folder others can write could be taken
// first and would lock the user out.
struct RuntimeDirCandidates {
    std::string xdgRuntimeDir;      // $XDG_RUNTIME_DIR; empty when unset
    std::filesystem::path runUser;  // /run/user/<uid>
    std::filesystem::path home;     // the user's home
};

// "oskaren" in the first private folder of the user among xdgRuntimeDir and runUser; else
// ".oskaren" in the home when no one else may write there; else empty: nowhere is safe.
std::filesystem::path ChooseRuntimeDir(const RuntimeDirCandidates& candidates);

// Each candidate ChooseRuntimeDir refuses and why, "; " between them: "$XDG_RUNTIME_DIR is not
// set; /run/user/1000 does not exist; the home /home/ann may be written by other users (mode
// 0777)".
std::string DescribeRefusedRuntimeDirs(const RuntimeDirCandidates& candidates);

// This process's candidates: its $XDG_RUNTIME_DIR, /run/user/<euid> and $HOME (or the home of
// the password database).
RuntimeDirCandidates DefaultRuntimeDirCandidates();

// ChooseRuntimeDir of DefaultRuntimeDirCandidates. The program and the gateway both find the
// folder here.
std::filesystem::path DefaultRuntimeDir();

// Why the virtual ports in runtimeDir (empty: DefaultRuntimeDir()) are not looked at, when they
// are not: "the runtime folder /home/ann/.oskaren was refused: the folder belongs to another user
// (uid 0)"; empty when the folder is used, or does not exist yet.
std::string DescribeRuntimeDirRefusal(const std::filesystem::path& runtimeDir);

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
