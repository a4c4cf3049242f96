#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace oskaren::platform {

struct PortHolder {
    pid_t pid = 0;
    std::string program;  // from /proc/<pid>/comm; empty when it cannot be read
};

// The other processes that hold device open right now, by pid. A descriptor counts when it
// names the same device node (device number and inode), whatever path it was opened by. This
// process and processes whose descriptors we may not inspect are left out silently.
std::vector<PortHolder> FindPortHolders(const std::string& device);

}  // namespace oskaren::platform
