#include "platform/serial/virtual_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/serial/small_files.h"

namespace oskaren::platform {

namespace {

namespace fs = std::filesystem;

// The folder tells us which device to write to, so only one that nobody else can change counts.
Fd OpenSafeFolder(const fs::path& dir, std::string* why) {
    struct stat link {};
    if (::lstat(dir.c_str(), &link) != 0) {
        *why = "the folder cannot be examined: " + ErrnoText(errno);
        return Fd();
    }
    if (S_ISLNK(link.st_mode)) {
        *why = "the folder is a symbolic link";
        return Fd();
    }
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = "the path is not a folder";
        return Fd();
    }
    if (info.st_uid != ::geteuid()) {
        *why = "the folder belongs to another user";
        return Fd();
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "the folder is writable by other users";
        return Fd();
    }
    return folder;
}

bool IsOwnRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsCharacterDevicePath(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && path.find('\n') == std::string::npos &&
           ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// True while some open file description holds LOCK_EX on fd's file: its publisher is running.
bool IsLockHeld(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

std::optional<ComPortEntry> ReadLiveEntry(int folder, int number) {
    const Fd entry(
        ::openat(folder, ComName(number).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!entry || !IsOwnRegularFile(entry.Get()) || !IsLockHeld(entry.Get())) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadAll(entry.Get());
    if (!text) {
        return std::nullopt;
    }
    const std::size_t deviceEnd = text->find('\n');
    ComPortEntry port;
    port.number = number;
    port.device = text->substr(0, deviceEnd);
    if (deviceEnd != std::string::npos) {
        const std::size_t descriptionEnd = text->find('\n', deviceEnd + 1);
        port.description = text->substr(deviceEnd + 1, descriptionEnd - deviceEnd - 1);
    }
    port.isVirtual = true;
    if (!IsCharacterDevicePath(port.device)) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::vector<ComPortEntry> LiveVirtualPorts(const fs::path& runtimeDir) {
    std::vector<ComPortEntry> ports;
    std::string ignored;
    const Fd folder = OpenSafeFolder(runtimeDir, &ignored);
    if (!folder) {
        return ports;
    }
    const int listingFd = ::dup(folder.Get());
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return ports;
    }
    while (const dirent* item = ::readdir(listing)) {
        if (const std::optional<int> number = ComNumber(item->d_name)) {
            if (std::optional<ComPortEntry> port = ReadLiveEntry(folder.Get(), *number)) {
                ports.push_back(std::move(*port));
            }
        }
    }
    ::closedir(listing);
    return ports;
}

namespace {

// Publishers check and replace entries one at a time, so that two of them taking over the same
// stale number cannot both believe they won. Readers never take this lock.
Fd HoldPublishLock(int folder, std::string* why) {
    Fd guard(::openat(folder, "publish.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!guard || !IsOwnRegularFile(guard.Get())) {
        *why = "cannot use the folder's publish.lock";
        return Fd();
    }
    int result;
    do {
        result = ::flock(guard.Get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        *why = "cannot lock the folder's publish.lock: " + ErrnoText(errno);
        return Fd();
    }
    return guard;
}

// The entry is locked before it is renamed into place and its text never changes afterwards, so
// a reader that finds it locked has found the live publisher's own text. Returns the locked fd.
Fd WriteLockedEntry(int folder, const std::string& name, const std::string& text,
                    std::string* why) {
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(folder, temporary.c_str(), 0);
    Fd entry(::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
    if (!entry) {
        *why = "cannot create " + temporary + ": " + ErrnoText(errno);
        return Fd();
    }
    bool written = ::flock(entry.Get(), LOCK_EX | LOCK_NB) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(entry.Get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        *why = "cannot put " + name + " in place: " + ErrnoText(errno);
        ::unlinkat(folder, temporary.c_str(), 0);
        return Fd();
    }
    return entry;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// A folder itself (no link), of this user, which nobody else may enter or change.
bool IsPrivateFolder(const fs::path& dir) {
    struct stat info {};
    return dir.is_absolute() && ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Others may look into a home, but no one else may replace what is in it.
bool IsOwnHome(const fs::path& dir) {
    struct stat info {};
    return dir.is_absolute() && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

fs::path ChooseRuntimeDir(const RuntimeDirCandidates& candidates) {
    for (const fs::path& dir : {fs::path(candidates.xdgRuntimeDir), candidates.runUser}) {
        if (IsPrivateFolder(dir)) {
            return dir / "oskaren";
        }
    }
    if (IsOwnHome(candidates.home)) {
        return candidates.home / ".oskaren";
    }
    return {};
}

fs::path DefaultRuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return ChooseRuntimeDir({xdg != nullptr ? xdg : "",
                             fs::path("/run/user") / std::to_string(::geteuid()), HomeDir()});
}

VirtualPortPublication::VirtualPortPublication(int number, const std::string& device,
                                               const std::string& description,
                                               const std::filesystem::path& runtimeDir) {
    const fs::path dir = runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir;
    if (dir.empty()) {
        m_error =
            "no private runtime folder: set XDG_RUNTIME_DIR to a folder of your own with mode 0700";
        return;
    }
    if (number < 1) {
        m_error = "port numbers start at 1";
        return;
    }
    // What readers would ignore is refused here, so that a publisher learns of it.
    if (!IsCharacterDevicePath(device)) {
        m_error = device + " is not an absolute path to a character device";
        return;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot create the folder: " + ErrnoText(errno);
        return;
    }
    const Fd folder = OpenSafeFolder(dir, &m_error);
    if (!folder) {
        return;
    }
    const Fd guard = HoldPublishLock(folder.Get(), &m_error);
    if (!guard) {
        return;
    }
    const std::string name = ComName(number);
    const Fd existing(
        ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (existing && IsOwnRegularFile(existing.Get()) && IsLockHeld(existing.Get())) {
        m_error = name + " is already published by a running program";
        return;
    }
    Fd entry =
        WriteLockedEntry(folder.Get(), name, device + '\n' + OneLine(description) + '\n', &m_error);
    if (!entry) {
        return;
    }
    m_entryPath = dir / name;
    m_lockFd = entry.Release();
}

VirtualPortPublication::~VirtualPortPublication() {
    Withdraw();
}

// Only our own entry goes: if it was deleted behind our back, the name may since belong to
// another publisher.
void VirtualPortPublication::Withdraw() {
    if (m_lockFd < 0) {
        return;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(m_lockFd, &held) == 0 && ::lstat(m_entryPath.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        ::unlink(m_entryPath.c_str());
    }
    ::close(m_lockFd);
    m_lockFd = -1;
}

}  // namespace oskaren::platform
