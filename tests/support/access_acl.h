#pragma once

// Device nodes and access ACLs on real files, for judging who could open a device.

#include <endian.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace oskaren::test {

// A node for the same character device as the one at device, made at path with mode and owned
// by root (only root may make one); false where that cannot be done.
inline bool MakeDeviceNode(const std::filesystem::path& path, const std::string& device,
                           mode_t mode) {
    struct stat node {};
    return ::stat(device.c_str(), &node) == 0 &&
           ::mknod(path.c_str(), S_IFCHR | mode, node.st_rdev) == 0 &&
           ::chown(path.c_str(), 0, 0) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// Lets user read and write path by an access ACL, as setfacl -m u:USER:rw does: the owner's,
// group's and others' rights stay as the mode gives them, and the mask lets the new entry
// through (the mode's group bits show the mask from then on). False where the file system keeps
// no ACLs.
inline bool GrantByAcl(const std::filesystem::path& path, uid_t user) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return false;
    }
    // The kernel's form of the attribute, little-endian: a version, then entries ordered by tag.
    const std::uint32_t version = htole32(2);
    constexpr std::uint32_t NO_ID = 0xFFFFFFFF;
    struct Entry {
        std::uint16_t tag;
        std::uint16_t rights;
        std::uint32_t id;
    };
    const auto bits = [&file](int shift) {
        return static_cast<std::uint16_t>((file.st_mode >> shift) & 07);
    };
    const Entry entries[] = {
        {0x01, bits(6), NO_ID},  // the owner
        {0x02, 06, user},        // the user let in
        {0x04, bits(3), NO_ID},  // the owning group
        {0x10, 06, NO_ID},       // the mask
        {0x20, bits(0), NO_ID},  // everyone else
    };
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& entry : entries) {
        const std::uint16_t tag = htole16(entry.tag);
        const std::uint16_t rights = htole16(entry.rights);
        const std::uint32_t id = htole32(entry.id);
        value.append(reinterpret_cast<const char*>(&tag), sizeof tag);
        value.append(reinterpret_cast<const char*>(&rights), sizeof rights);
        value.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

}  // namespace oskaren::test
