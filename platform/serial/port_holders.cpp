#include "platform/serial/port_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace oskaren::platform {
namespace {

std::vector<std::string> ListEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

bool ParsePid(std::string_view text, pid_t* pid) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *pid);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string ReadProgramName(const std::string& processDir) {
    const int fd = ::open((processDir + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    // The kernel keeps at most 15 characters of the name.
    char text[64];
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    std::string name(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// The device numbers of pty slaves: /dev/pts/N is (136, N) where minors are wide enough, and
// majors up to 143 carry it on, 256 numbers each, where they are not.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;

// The index N of /dev/pts/N whose master fd is, read from the descriptor's fdinfo; -1 for any
// other descriptor.
long MasterIndex(const std::string& processDir, const std::string& fd) {
    char target[64];
    const ssize_t length =
        ::readlink((processDir + "/fd/" + fd).c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return -1;
    }
    const std::string_view name(target, static_cast<std::size_t>(length));
    if (name != "/dev/ptmx" && name != "/dev/pts/ptmx") {
        return -1;
    }
    const int info = ::open((processDir + "/fdinfo/" + fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) {
        return -1;
    }
    char text[512];
    ssize_t got;
    do {
        got = ::read(info, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    ::close(info);
    const std::string_view fields(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::string_view key = "tty-index:";
    const std::size_t at = fields.find(key);
    if (at == std::string_view::npos) {
        return -1;
    }
    std::size_t start = at + key.size();
    while (start < fields.size() && (fields[start] == ' ' || fields[start] == '\t')) {
        ++start;
    }
    long index = -1;
    std::from_chars(fields.data() + start, fields.data() + fields.size(), index);
    return index;
}

struct Holding {
    bool holdsNode = false;
    bool servesNode = false;  // holds the master of the pseudo-terminal
};

// stat() follows the descriptor link to the open file itself, so a device opened through a
// symbolic link such as /dev/serial/by-id/... still compares equal.
Holding Examine(const std::string& processDir, const struct stat& node, long ptyIndex) {
    Holding holding;
    const std::string fdDir = processDir + "/fd";
    for (const std::string& fd : ListEntries(fdDir)) {
        struct stat open {};
        if (::stat((fdDir + "/" + fd).c_str(), &open) == 0 && open.st_dev == node.st_dev &&
            open.st_ino == node.st_ino && open.st_rdev == node.st_rdev) {
            holding.holdsNode = true;
        } else if (ptyIndex >= 0 && MasterIndex(processDir, fd) == ptyIndex) {
            holding.servesNode = true;
        }
    }
    return holding;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& device) {
    std::vector<PortHolder> holders;
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0) {
        return holders;
    }
    const long ptyIndex =
        S_ISCHR(node.st_mode) && IsPseudoTerminalSlave(node.st_rdev)
            ? static_cast<long>((major(node.st_rdev) - PTY_SLAVE_MAJOR_FIRST) * 256 +
                                minor(node.st_rdev))
            : -1;
    const pid_t self = ::getpid();
    for (const std::string& entry : ListEntries("/proc")) {
        pid_t pid = 0;
        if (!ParsePid(entry, &pid) || pid == self) {
            continue;
        }
        const std::string processDir = "/proc/" + entry;
        const Holding holding = Examine(processDir, node, ptyIndex);
        if (holding.holdsNode && !holding.servesNode) {
            holders.push_back({pid, ReadProgramName(processDir)});
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::optional<bool> HoldsDevice(pid_t pid, const std::string& device) {
    struct stat node {};
    const std::string processDir = "/proc/" + std::to_string(pid);
    if (::stat(device.c_str(), &node) != 0 || ::access((processDir + "/fd").c_str(), R_OK) != 0) {
        return std::nullopt;
    }
    return Examine(processDir, node, -1).holdsNode;
}

std::string ProgramName(pid_t pid) {
    return ReadProgramName("/proc/" + std::to_string(pid));
}

bool IsPseudoTerminalSlave(dev_t device) {
    return major(device) >= PTY_SLAVE_MAJOR_FIRST && major(device) <= PTY_SLAVE_MAJOR_LAST;
}

bool IsTerminalDevice(dev_t device) {
    if (IsPseudoTerminalSlave(device)) {
        return true;  // pseudo-terminal slaves have no entry in /sys/dev/char
    }
    const std::filesystem::path subsystem = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                            std::to_string(minor(device)) + "/subsystem";
    std::error_code error;
    return std::filesystem::read_symlink(subsystem, error).filename() == "tty" && !error;
}

}  // namespace oskaren::platform
