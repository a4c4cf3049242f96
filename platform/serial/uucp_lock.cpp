#include "platform/serial/uucp_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial/device_access.h"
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

// The effective IDs and groups of a running process, from its status (readable by anyone).
std::optional<serial::Credentials> ProcessCredentials(pid_t pid) {
    const std::optional<std::string> status = ReadText("/proc/" + std::to_string(pid) + "/status");
    if (!status) {
        return std::nullopt;
    }
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    std::vector<gid_t> groups;
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        unsigned long real = 0;
        unsigned long effective = 0;
        if (name == "Uid:" && fields >> real >> effective) {
            uid = static_cast<uid_t>(effective);
        } else if (name == "Gid:" && fields >> real >> effective) {
            gid = static_cast<gid_t>(effective);
        } else if (name == "Groups:") {
            for (unsigned long group = 0; fields >> group;) {
                groups.push_back(static_cast<gid_t>(group));
            }
        }
    }
    if (!uid || !gid) {
        return std::nullopt;
    }
    return serial::Credentials{*uid, *gid, std::move(groups)};
}

// A user's groups as the user database gives them; a user it does not know has none.
serial::Credentials UserCredentials(uid_t uid) {
    serial::Credentials who{uid, static_cast<gid_t>(-1), {}};
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return who;
    }
    who.gid = entry.pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    who.groups = std::move(groups);
    return who;
}

// Whether the user who made the lock file could have opened the device at all. The lock folder
// is open to every local user, so a lock from one who could not (not the device's owner, not in
// its group, not root) would shut out those who can, for as long as the PID it names lives. The
// process it names speaks for its maker when it runs as that user: a service may have groups
// that the user database does not give. Where the mode bits do not tell, the maker is believed.
bool MakerCouldOpen(const fs::path& lock, std::optional<pid_t> named, const std::string& device) {
    struct stat file {};
    struct stat node {};
    if (::lstat(lock.c_str(), &file) != 0 || ::stat(device.c_str(), &node) != 0) {
        return true;  // nothing to judge by: the lock is judged as before
    }
    if (!serial::ModeBitsTellAccess(device)) {
        return true;  // an ACL may let the maker in: the lock is judged as before
    }
    std::optional<serial::Credentials> maker;
    if (named) {
        maker = ProcessCredentials(*named);
    }
    if (!maker || maker->uid != file.st_uid) {
        maker = UserCredentials(file.st_uid);
    }
    return serial::CouldOpenReadWrite(node, *maker);
}

UucpLockOutcome HeldBy(pid_t holder, const fs::path& lock) {
    struct stat file {};
    const uid_t owner = ::lstat(lock.c_str(), &file) == 0 ? file.st_uid : static_cast<uid_t>(-1);
    return {UucpLockOutcome::State::Held, holder, lock, owner};
}

bool WriteOwnPid(int fd) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    return length > 0 && ::write(fd, text, static_cast<std::size_t>(length)) == length;
}

enum class Made { Made, Exists, Failed };

// Creates the lock file naming this process, or finds one there already.
Made MakeLockFile(const fs::path& lock) {
    const UucpLockChange change;
    if (!change.Allowed()) {
        return Made::Failed;
    }
    // Noted before it exists, so that a signal from the moment it names us removes it; the
    // handler removes only a lock that names this process.
    RememberUucpLock(lock.c_str());
    const Fd created(
        ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    const int error = errno;
    if (created && WriteOwnPid(created.Get())) {
        return Made::Made;
    }
    ForgetUucpLock(lock.c_str());
    if (created) {
        ::unlink(lock.c_str());
    }
    return !created && error == EEXIST ? Made::Exists : Made::Failed;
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
        const Made made = MakeLockFile(lock);
        if (made == Made::Made) {
            return {UucpLockOutcome::State::Taken, 0, {}};
        }
        if (made == Made::Failed) {
            return {};
        }
        const std::optional<pid_t> owner = LockOwner(lock);
        if (owner && *owner == ::getpid()) {
            return {UucpLockOutcome::State::AlreadyOurs, 0, {}};
        }
        // One made by a user who could not have the device is no lock, whatever it names.
        const bool couldHold = MakerCouldOpen(lock, owner, device);
        if (couldHold && owner && HoldsTheLock(*owner, lock, device)) {
            return HeldBy(*owner, lock);
        }
        // A lock that names no PID yet may be another program's, made an instant ago and not
        // written: young, it is honoured, though no holder can be named. Older, it is stale,
        // whatever kind of file it is.
        if (couldHold && !owner && IsYoung(lock)) {
            return HeldBy(0, lock);
        }
        if (::unlink(lock.c_str()) != 0 && errno != ENOENT) {
            // A stale lock we may not remove (the folder is sticky): nothing left to honour.
            return {};
        }
    }
    const std::optional<pid_t> owner = LockOwner(lock);
    if (owner && MakerCouldOpen(lock, owner, device) && HoldsTheLock(*owner, lock, device)) {
        return HeldBy(*owner, lock);
    }
    return {};
}

void ReleaseUucpLock(const std::string& device) {
    const fs::path lock = UucpLockPath(device);
    const UucpLockChange change;
    ForgetUucpLock(lock.c_str());
    const std::optional<pid_t> owner = LockOwner(lock);
    if (owner && *owner == ::getpid()) {
        ::unlink(lock.c_str());
    }
}

}  // namespace oskaren::platform
