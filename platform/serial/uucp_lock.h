#pragma once

// The UUCP lock files that serial programs on Linux share: "LCK..<name>" in /run/lock (else
// /var/lock) holding the PID of the program that has the device, as ten ASCII digits and a
// newline. Programs that honour them keep each other out, whatever user they run as.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace oskaren::platform {

// The lock file for device: its name is the device's real path below /dev with every '/' made
// '_' ("/dev/ttyUSB0" gives LCK..ttyUSB0, "/dev/pts/3" LCK..pts_3), or its file name elsewhere.
std::filesystem::path UucpLockPath(const std::string& device);

struct UucpLockOutcome {
    enum class State {
        Taken,        // the lock file now names this process
        AlreadyOurs,  // it named this process before: another descriptor of ours has the device
        NotTaken,     // no lock folder we may write: there is nothing to honour or create
        Held,         // a running process holds the lock
    };
    State state = State::NotTaken;
    pid_t holder = 0;                          // Held: its PID; 0 when the lock names none yet
    std::filesystem::path lockFile;            // Held: the lock file that keeps us out
    uid_t lockOwner = static_cast<uid_t>(-1);  // Held: whose lock file it is; -1 when not known
};

// Creates the lock file (O_EXCL) and notes it for the ending signals' handler. One whose PID no
// longer runs, or that names none and is older than UUCP_LOCK_GRACE_MS (younger, it may be
// another program's being written), is stale whatever kind of file it is: it is removed and the
// lock taken. So is one older than UUCP_LOCK_GRACE_MS whose PID is a process of ours that does
// not have the device open: the PID was reused by another program after the lock's own program
// ended without removing it. A lock file's age is its own, and one dated in the future is not
// young. A lock naming the process that serves a pseudo-terminal (holds its master) is not held
// by it, as FindPortHolders does not count that process; the owner's own descriptors tell.
// Anyone may write the lock folder, so a lock file made by a user who could not open the device
// by its mode (not its owner, not in its group, not root) is no lock, whatever it names: it is
// removed where it may be, else passed over.
inline constexpr int UUCP_LOCK_GRACE_MS = 2000;
UucpLockOutcome TakeUucpLock(const std::string& device);

// Removes the lock file if it names this process.
void ReleaseUucpLock(const std::string& device);

}  // namespace oskaren::platform
