#pragma once

// Who could open a device: judged from its mode bits and a process's credentials alone.

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace oskaren::serial {

struct Credentials {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Whether a process with these credentials could open the device read-write by its mode bits
// (root always can).
bool CouldOpenReadWrite(const struct stat& device, const Credentials& who);

}  // namespace oskaren::serial
