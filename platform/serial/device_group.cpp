/*
 * Works out which group owns a device node and how this process's user stands with it.
 * DeviceGroupOf stats the node, then asks separately whether the running process carries that
 * group and whether the account belongs to it. The two can differ, since a running process keeps
 * its groups when a membership is added later. Nothing is kept between calls.
 */
#include "platform/serial/device_group.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/serial/small_files.h"

namespace oskaren::platform {
namespace {

// Empty text gives one empty part, and adjacent separators give an empty part between them, so
// field positions hold. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    // A gid with no entry, or a failed lookup, shows as its number.
    return std::to_string(gid);
}

struct User {
    std::string name;
    gid_t primaryGroup = 0;
};

std::optional<User> ThisUser() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return User{found->pw_name, found->pw_gid};
}

bool SessionCarries(gid_t gid) {
    // POSIX leaves open whether getgroups includes the effective group, so it is tested apart.
    if (::getegid() == gid) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Memberships the system's name service knows (the group file, and directories such as LDAP).
bool NameServiceLists(const std::string& user, gid_t primary, gid_t gid) {
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small the call fails and stores the needed size in count, which the
    // second try uses; on success count is the number filled in.
    if (::getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
            return false;
        }
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

}  // namespace

bool ListsMember(std::string_view groupText, unsigned gid, std::string_view user) {
    if (user.empty()) {
        return false;
    }
    for (std::string_view line : Split(groupText, '\n')) {
        // name:password:gid:member,member...
        const std::vector<std::string_view> fields = Split(line, ':');
        // For gid 20, "dialout:x:20:ann,bob" passes and its fourth field is split into ann and
        // bob.
        if (fields.size() < 4 || ParseDigits(fields[2]) != static_cast<int>(gid)) {
            continue;
        }
        for (std::string_view member : Split(fields[3], ',')) {
            if (Trim(member) == user) {
                return true;
            }
        }
    }
    return false;
}

DeviceGroup DeviceGroupOf(const std::string& device, const std::filesystem::path& groupFile) {
    DeviceGroup facts;
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0) {
        return facts;
    }
    facts.name = GroupName(node.st_gid);
    // Both bits are required: mode 0660 qualifies, 0640 does not.
    facts.letsGroupIn = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    facts.inSession = SessionCarries(node.st_gid);
    if (const std::optional<User> user = ThisUser()) {
        std::ifstream file(groupFile);
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        // The name service comes last, and is skipped for any other groupFile, so that file and
        // the primary group then decide alone.
        facts.isMember = user->primaryGroup == node.st_gid ||
                         ListsMember(text, node.st_gid, user->name) ||
                         (groupFile == DEFAULT_GROUP_FILE &&
                          NameServiceLists(user->name, user->primaryGroup, node.st_gid));
    }
    return facts;
}

}  // namespace oskaren::platform
