#pragma once

// The UUCP lock files this process made, in a fixed table that the ending signals' handler
// (ending_signals.h) walks to remove them before the program ends.

#include <cstddef>

#include "platform/serial/ending_signals.h"

namespace oskaren::platform {

inline constexpr std::size_t UUCP_LOCK_TABLE_SIZE = 512;
inline constexpr std::size_t UUCP_LOCK_PATH_MAX = 256;  // with its terminating NUL

// Notes a lock file that this process is about to make: noted before it is created, a lock
// that names this process is removed by a signal however soon it comes. False when the table
// is full or the path too long: the lock is then still taken, but a signal leaves it behind.
bool RememberUucpLock(const char* path);

// Drops the note, before the lock file is removed (within a UucpLockChange, so that no signal
// comes in between): the handler never removes one that another program has made since.
void ForgetUucpLock(const char* path);

// Lives while a lock file is made, from its note until it names this process or is gone again,
// and while one is removed, from the end of its note until it is gone: the ending signals are
// held on this thread meanwhile, and the handler, on another thread, waits for it before it
// removes the noted locks. Allowed is false once the program is ending by a signal: no lock
// file is made then, as none could be removed.
class UucpLockChange {
public:
    UucpLockChange();
    ~UucpLockChange();
    UucpLockChange(const UucpLockChange&) = delete;
    UucpLockChange& operator=(const UucpLockChange&) = delete;

    bool Allowed() const { return m_allowed; }

private:
    const EndingSignalsHeld m_held;  // declared first: let go of last
    bool m_allowed = false;
};

// For the ending signals' handler, and safe in it: from now on no lock file is made; once those
// being made or removed are done (waited for up to UUCP_LOCK_CHANGE_WAIT_MS), removes each noted
// lock file that still names this process.
inline constexpr int UUCP_LOCK_CHANGE_WAIT_MS = 1000;
void RemoveNotedUucpLocks();

}  // namespace oskaren::platform
