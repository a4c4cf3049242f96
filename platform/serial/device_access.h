#pragma once

// Who could open a device: judged from its mode bits and a process's credentials, where the mode
// bits tell it all.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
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

// Whether the mode bits of the file at path say all about who may open it. An access ACL
// (setfacl -m u:USER:rw, a desktop's rule for the user at the seat) lets in users and groups the
// bits do not name; where there is one, or whether there is cannot be told, they do not.
bool ModeBitsTellAccess(const std::string& path);

}  // namespace oskaren::serial
