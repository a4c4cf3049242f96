#include "platform/serial/device_access.h"

#include <algorithm>

namespace oskaren::serial {

bool CouldOpenReadWrite(const struct stat& device, const Credentials& who) {
    if (who.uid == 0) {
        return true;
    }
    // One class of bits applies, the first that fits: an owner whose own bits refuse is refused
    // even when the group's or others' bits would let them in.
    mode_t wanted = S_IROTH | S_IWOTH;
    if (who.uid == device.st_uid) {
        wanted = S_IRUSR | S_IWUSR;
    } else if (who.gid == device.st_gid ||
               std::find(who.groups.begin(), who.groups.end(), device.st_gid) != who.groups.end()) {
        wanted = S_IRGRP | S_IWGRP;
    }
    return (device.st_mode & wanted) == wanted;
}

}  // namespace oskaren::serial
