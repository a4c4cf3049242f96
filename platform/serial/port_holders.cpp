#include "platform/serial/port_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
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

std::string ProgramName(const std::string& processDir) {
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

// stat() follows the descriptor link to the open file itself, so a device opened through a
// symbolic link such as /dev/serial/by-id/... still compares equal.
bool HoldsNode(const std::string& processDir, const struct stat& node) {
    const std::string fdDir = processDir + "/fd";
    for (const std::string& fd : ListEntries(fdDir)) {
        struct stat open {};
        if (::stat((fdDir + "/" + fd).c_str(), &open) == 0 && open.st_dev == node.st_dev &&
            open.st_ino == node.st_ino && open.st_rdev == node.st_rdev) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& device) {
    std::vector<PortHolder> holders;
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0) {
        return holders;
    }
    const pid_t self = ::getpid();
    for (const std::string& entry : ListEntries("/proc")) {
        pid_t pid = 0;
        if (!ParsePid(entry, &pid) || pid == self) {
            continue;
        }
        const std::string processDir = "/proc/" + entry;
        if (HoldsNode(processDir, node)) {
            holders.push_back({pid, ProgramName(processDir)});
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace oskaren::platform
