#include "platform/serial/virtual_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    // lstat looks at the last path component itself, so a link is seen as a link here and not as
    // the folder it leads to.
    if (::lstat(dir.c_str(), &link) != 0) {
        *why = "the folder cannot be examined: " + ErrnoText(errno);
        return Fd();
    }
    if (S_ISLNK(link.st_mode)) {
        *why = "the folder is a symbolic link";
        return Fd();
    }
    // Told before the open, which another user's closed folder would refuse for its own reason.
    if (!S_ISDIR(link.st_mode)) {
        *why = "the path is not a folder";
        return Fd();
    }
    if (link.st_uid != ::geteuid()) {
        *why = "the folder belongs to another user (uid " + std::to_string(link.st_uid) + ")";
        return Fd();
    }
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        *why = "the folder cannot be opened: " + ErrnoText(errno);
        return Fd();
    }
    // And again on what was opened, in case the path was swapped in between.
    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        *why = "the folder changed while it was opened";
        return Fd();
    }
    // Read from the opened folder, not from the earlier lstat. Mode 0755 passes, as others may
    // look but not change anything; 0775 and 0777 are refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "the folder is writable by other users";
        return Fd();
    }
    // Callers go on with openat on this descriptor, so a later change of the path cannot lead them
    // to a folder that was not examined.
    return folder;
}

bool IsOwnRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// An entry keeps the device on a line of its own, so a path with a newline would be read back cut
// short and is refused. stat follows links, so a link to a character device counts as one.
bool IsCharacterDevicePath(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && path.find('\n') == std::string::npos &&
           ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// True while some open file description holds LOCK_EX on fd's file: its publisher is running.
bool IsLockHeld(int fd) {
    int result;
    do {
        // A shared lock is refused while another open file description holds the exclusive one,
        // even within this process. Two readers probing at once do not refuse each other, so
        // neither takes the other for a publisher.
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    // Other errors count as not held: an entry that cannot be probed reads as one without a
    // publisher.
    return errno == EWOULDBLOCK;
}

std::optional<ComPortEntry> ReadLiveEntry(int folder, int number) {
    // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a FIFO; the
    // regular-file check then turns it away. The lock is probed before the text is read, since
    // only a held entry is known to have a publisher behind it.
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
        // For "/dev/pts/3\nGateway\n" deviceEnd is 10 and descriptionEnd 18, so 7 characters are
        // taken from index 11. Without a second newline descriptionEnd is npos, and the length is
        // still large enough to take the rest of the text.
        const std::size_t descriptionEnd = text->find('\n', deviceEnd + 1);
        port.description = text->substr(deviceEnd + 1, descriptionEnd - deviceEnd - 1);
    }
    port.isVirtual = true;
    // The device may have gone since it was published, so the path is tested again at each lookup.
    if (!IsCharacterDevicePath(port.device)) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

// The ports come in the order readdir gives them, which is not sorted by number. An unusable
// folder gives an empty list, and the reason is dropped.
std::vector<ComPortEntry> LiveVirtualPorts(const fs::path& runtimeDir) {
    std::vector<ComPortEntry> ports;
    std::string ignored;
    const Fd folder = OpenSafeFolder(runtimeDir, &ignored);
    if (!folder) {
        return ports;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
    // the folder's own descriptor open for the openat calls in the loop.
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
    // The file is created on first use and stays in the folder. Were it unlinked after use, one
    // publisher could hold the lock on the old file while another locked a new one of the same
    // name.
    Fd guard(::openat(folder, "publish.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!guard || !IsOwnRegularFile(guard.Get())) {
        *why = "cannot use the folder's publish.lock";
        return Fd();
    }
    int result;
    do {
        // Waits until the other publisher is done; a signal that interrupts the wait only starts
        // it again. The lock belongs to the open descriptor, so the caller must keep the result
        // through its check and its rename.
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
    // Process 4242 publishing COM5 writes ".COM5.4242.tmp". A file left by an earlier process with
    // the same PID is removed first, as O_EXCL would fail on it.
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(folder, temporary.c_str(), 0);
    Fd entry(::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
    if (!entry) {
        *why = "cannot create " + temporary + ": " + ErrnoText(errno);
        return Fd();
    }
    bool written = ::flock(entry.Get(), LOCK_EX | LOCK_NB) == 0;
    // write may take only part of the text, so the loop goes on from what is done. An interrupted
    // call is repeated; any other error, or no progress, gives up.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(entry.Get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    // The rename replaces a stale entry in one step, so readers find either the old file or the
    // complete new one. The lock is on the file, not its name, and so survives the rename.
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        *why = "cannot put " + name + " in place: " + ErrnoText(errno);
        ::unlinkat(folder, temporary.c_str(), 0);
        return Fd();
    }
    return entry;
}

// A line break in the description would end it early for ReadLiveEntry. Each one becomes a space,
// so "\r\n" leaves two.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

std::string Octal(mode_t mode) {
    char text[8];
    // The mask drops the file type, so a folder's 040755 prints as "0755": at most four digits and
    // the NUL, within the eight bytes.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why dir cannot hold the user's ports; nothing when it can. A runtime folder must be a folder
// itself (no link) of this user, which nobody else may enter or change. Others may look into a
// home, which may be a link, but no one else may replace what is in it.
std::optional<std::string> Refusal(const fs::path& dir, bool isHome) {
    // An empty path is not absolute, so an unset candidate is refused here before any system call.
    if (!dir.is_absolute()) {
        return "is not an absolute path";
    }
    struct stat info {};
    // With stat a home that is a link is judged by its target, so the link test below can only
    // refuse a runtime folder.
    if ((isHome ? ::stat(dir.c_str(), &info) : ::lstat(dir.c_str(), &info)) != 0) {
        return errno == ENOENT ? std::string("does not exist")
                               : "cannot be examined: " + ErrnoText(errno);
    }
    if (S_ISLNK(info.st_mode)) {
        return "is a symbolic link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    if (isHome && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "may be written by other users (mode " + Octal(info.st_mode) + ")";
    }
    // Stricter than for a home: 0750 is refused here for its group bits, while a home with that
    // mode passes.
    if (!isHome && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return "is open to other users (mode " + Octal(info.st_mode) + ")";
    }
    return std::nullopt;
}

bool IsPrivateFolder(const fs::path& dir) {
    return !Refusal(dir, false);
}

bool IsOwnHome(const fs::path& dir) {
    return !Refusal(dir, true);
}

fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the found entry lie in this buffer, so pw_dir must be copied into the
    // returned path before the buffer goes. Failure gives an empty path, which Refusal turns down.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

// Only the parent is tested, and nothing is created: the publication makes the last folder itself,
// and OpenSafeFolder checks it there.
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

// Applies the same Refusal tests in the same order as ChooseRuntimeDir, so the two must change
// together or the message will not match the choice.
std::string DescribeRefusedRuntimeDirs(const RuntimeDirCandidates& candidates) {
    std::vector<std::string> refused;
    if (candidates.xdgRuntimeDir.empty()) {
        refused.push_back("$XDG_RUNTIME_DIR is not set");
    } else if (const auto why = Refusal(candidates.xdgRuntimeDir, false)) {
        refused.push_back("$XDG_RUNTIME_DIR " + candidates.xdgRuntimeDir + " " + *why);
    }
    if (const auto why = Refusal(candidates.runUser, false)) {
        refused.push_back(candidates.runUser.string() + " " + *why);
    }
    if (candidates.home.empty()) {
        refused.push_back("no home folder is known");
    } else if (const auto why = Refusal(candidates.home, true)) {
        refused.push_back("the home " + candidates.home.string() + " " + *why);
    }
    std::string text;
    for (const std::string& part : refused) {
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

RuntimeDirCandidates DefaultRuntimeDirCandidates() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return {xdg != nullptr ? xdg : "", fs::path("/run/user") / std::to_string(::geteuid()),
            HomeDir()};
}

fs::path DefaultRuntimeDir() {
    return ChooseRuntimeDir(DefaultRuntimeDirCandidates());
}

std::string DescribeRuntimeDirRefusal(const fs::path& runtimeDir) {
    const fs::path dir = runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir;
    if (dir.empty()) {
        return "there is no private runtime folder for virtual ports (" +
               DescribeRefusedRuntimeDirs(DefaultRuntimeDirCandidates()) + ")";
    }
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 && errno == ENOENT) {
        return {};
    }
    std::string why;
    if (OpenSafeFolder(dir, &why)) {
        return {};
    }
    return "the runtime folder " + dir.string() + " was refused: " + why;
}

// Every early return leaves m_lockFd at -1 and a reason in m_error, which is how IsPublished tells
// failure. An empty runtimeDir stands for the default folder.
VirtualPortPublication::VirtualPortPublication(int number, const std::string& device,
                                               const std::string& description,
                                               const std::filesystem::path& runtimeDir) {
    const fs::path dir = runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir;
    if (dir.empty()) {
        m_error = "no private runtime folder (" +
                  DescribeRefusedRuntimeDirs(DefaultRuntimeDirCandidates()) +
                  "): set XDG_RUNTIME_DIR to a folder of your own with mode 0700";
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
    // An existing path is accepted for now, whatever it is; OpenSafeFolder decides whether it will
    // do. Only the last folder is made, so its parent must exist.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot create the folder: " + ErrnoText(errno);
        return;
    }
    const Fd folder = OpenSafeFolder(dir, &m_error);
    if (!folder) {
        return;
    }
    // Must come before the existing entry is looked at: the check and the rename belong under one
    // lock.
    const Fd guard = HoldPublishLock(folder.Get(), &m_error);
    if (!guard) {
        return;
    }
    const std::string name = ComName(number);
    const Fd existing(
        ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // An entry that nobody holds locked is left by a publisher that ended; it passes here and is
    // replaced by the rename.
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
    // Covers a publication that failed as well as a second call, such as the destructor's after an
    // explicit Withdraw.
    if (m_lockFd < 0) {
        return;
    }
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a file, so a new file under the old name does not match.
    // The unlink comes before the close, while the entry is still locked.
    if (::fstat(m_lockFd, &held) == 0 && ::lstat(m_entryPath.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        ::unlink(m_entryPath.c_str());
    }
    ::close(m_lockFd);
    m_lockFd = -1;
}

}  // namespace oskaren::platform
