#pragma once

// The UUCP lock files this process made, in a fixed table that a signal handler may walk.
// SIGTERM, SIGHUP and Ctrl+C would otherwise end a program with its locks left behind: other
// users cannot remove them from the sticky lock folder, and once the PID is reused they read as
// held.

#include <cstddef>

namespace oskaren::platform {

inline constexpr std::size_t UUCP_LOCK_TABLE_SIZE = 512;
inline constexpr std::size_t UUCP_LOCK_PATH_MAX = 256;  // with its terminating NUL

// Notes a lock file that this process is about to make: noted before it is created, a lock
// that names this process is removed by a signal however soon it comes. False when the table
// is full or the path too long: the lock is then still taken, but a signal leaves it behind.
bool RememberUucpLock(const char* path);

// Drops the note, before the lock file is removed: a signal in between leaves a stale lock,
// never removes one that another program has made since.
void ForgetUucpLock(const char* path);

// For SIGTERM, SIGHUP and SIGINT, where their action is still the default: gives every open
// serial line back the settings it had when it was opened (RestoreOpenSerialLines), removes each
// noted lock file that still names this process, then ends it by the signal's default action, as
// before. An ignored signal stays ignored. Called once at a program's start.
void ReleaseUucpLocksOnSignals();

}  // namespace oskaren::platform
