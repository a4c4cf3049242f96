#include "platform/serial/device_access.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace oskaren::serial {

bool CouldOpenReadWrite(const struct stat& device, const Credentials& who) {
    if (who.uid == 0) {
        return true;
    }
    // Only one class of bits applies, the first that matches: an owner whose own bits forbid
    // it is refused even where the group's or everyone's bits would allow it.
    mode_t wanted = S_IROTH | S_IWOTH;
    if (who.uid == device.st_uid) {
        wanted = S_IRUSR | S_IWUSR;
    } else if (who.gid == device.st_gid ||
               std::find(who.groups.begin(), who.groups.end(), device.st_gid) != who.groups.end()) {
        wanted = S_IRGRP | S_IWGRP;
    }
    return (device.st_mode & wanted) == wanted;
}

bool ModeBitsTellAccess(const std::string& path) {
    // The kernel keeps this attribute only for an ACL with more than the three classes the bits
    // hold: without one, or on a file system that keeps no ACLs, the bits are the whole story.
    if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
        return false;
    }
    return errno == ENODATA || errno == ENOTSUP;
}

}  // namespace oskaren::serial
