#include "platform/serial/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/serial/port_holders.h"
#include "platform/serial/small_files.h"
#include "platform/serial/uucp_lock_table.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;

fs::path LockFolder() {
    struct stat info {};
    if (::stat("/run/lock", &info) == 0 && S_ISDIR(info.st_mode)) {
        return "/run/lock";
    }
    return "/var/lock";
}

// The PID a lock file names; nothing when it names none.
std::optional<pid_t> LockOwner(const fs::path& lock) {
    const Fd file(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadAll(file.Get());
    if (!text) {
        return std::nullopt;
    }
    const std::optional<int> pid = ParseDigits(Trim(*text));
    if (!pid || *pid <= 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

// A process that has ended but that its parent has not collected yet (a zombie) still answers
// kill; it holds no descriptor and will open nothing. Its state follows the name in
// /proc/<pid>/stat, which may itself hold ')'.
bool HasEnded(pid_t pid) {
    const Fd file(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(),
                         O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::optional<std::string> stat = file ? ReadAll(file.Get()) : std::nullopt;
    const std::size_t nameEnd = stat ? stat->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat->size()) {
        return false;
    }
    const char state = (*stat)[nameEnd + 2];
    return state == 'Z' || state == 'X';
}

bool IsRunning(pid_t pid) {
    // EPERM: it runs, as another user.
    return (::kill(pid, 0) == 0 || errno == EPERM) && !HasEnded(pid);
}

// A program writes its lock before it opens the device, so a young lock is honoured as it is.
// The age is the lock file's own (lstat: a link in its place is judged as itself, not by what
// it points at). One that cannot be examined, or that claims to come from the future, would
// otherwise keep everyone out for as long as it stays: neither is young.
bool IsYoung(const fs::path& lock) {
    struct stat info {};
    if (::lstat(lock.c_str(), &info) != 0) {
        return false;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long ageMs = (now.tv_sec - info.st_mtim.tv_sec) * 1000LL +
                            (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
    return ageMs >= 0 && ageMs <= UUCP_LOCK_GRACE_MS;
}

bool HoldsTheLock(pid_t owner, const fs::path& lock, const std::string& device) {
    if (!IsRunning(owner)) {
        return false;
    }
    const std::optional<DeviceUse> use = UseOfDevice(owner, device);
    if (!use) {
        return true;  // a process we may not inspect is taken at its word
    }
    // The process that serves a pseudo-terminal (holds its master, as the virtual gateway does)
    // is the device's other end, not a user of it, whatever slave descriptors it keeps: the
    // holder search leaves it out, and so does the lock. Its own descriptors tell, so an open
    // never looks through the machine's processes here. One of ours that has not got the
    // device holds the lock only while it is young.
    return !use->serves && (use->holds || IsYoung(lock));
}

UucpLockOutcome HeldBy(pid_t holder, const fs::path& lock) {
    return {UucpLockOutcome::State::Held, holder, lock};
}

bool WriteOwnPid(int fd) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    return length > 0 && ::write(fd, text, static_cast<std::size_t>(length)) == length;
}

}  // namespace

fs::path UucpLockPath(const std::string& device) {
    std::error_code ignored;
    const fs::path real = fs::weakly_canonical(device, ignored);
    const std::string text = real.empty() ? device : real.string();
    const std::string prefix = "/dev/";
    std::string name = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size())
                                                  : fs::path(text).filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return LockFolder() / ("LCK.." + name);
}

UucpLockOutcome TakeUucpLock(const std::string& device) {
    const fs::path lock = UucpLockPath(device);
    // The second round follows the removal of a stale lock; losing it again to a third program
    // means that program holds the device now.
    for (int round = 0; round < 2; ++round) {
        // Noted before it exists, so that a signal from the moment it names us removes it; the
        // handler removes only a lock that names this process.
        RememberUucpLock(lock.c_str());
        const Fd created(
            ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        const int error = errno;
        if (created && WriteOwnPid(created.Get())) {
            return {UucpLockOutcome::State::Taken, 0, {}};
        }
        ForgetUucpLock(lock.c_str());
        if (created) {
            ::unlink(lock.c_str());
            return {};
        }
        if (error != EEXIST) {
            return {};
        }
        const std::optional<pid_t> owner = LockOwner(lock);
        if (owner && *owner == ::getpid()) {
            return {UucpLockOutcome::State::AlreadyOurs, 0, {}};
        }
        if (owner && HoldsTheLock(*owner, lock, device)) {
            return HeldBy(*owner, lock);
        }
        // A lock that names no PID yet may be another program's, made an instant ago and not
        // written: young, it is honoured, though no holder can be named. Older, it is stale,
        // whatever kind of file it is.
        if (!owner && IsYoung(lock)) {
            return HeldBy(0, lock);
        }
        if (::unlink(lock.c_str()) != 0 && errno != ENOENT) {
            // A stale lock we may not remove (the folder is sticky): nothing left to honour.
            return {};
        }
    }
    const std::optional<pid_t> owner = LockOwner(lock);
    if (owner && HoldsTheLock(*owner, lock, device)) {
        return HeldBy(*owner, lock);
    }
    return {};
}

void ReleaseUucpLock(const std::string& device) {
    const fs::path lock = UucpLockPath(device);
    ForgetUucpLock(lock.c_str());
    const std::optional<pid_t> owner = LockOwner(lock);
    if (owner && *owner == ::getpid()) {
        ::unlink(lock.c_str());
    }
}

}  // namespace oskaren::platform
