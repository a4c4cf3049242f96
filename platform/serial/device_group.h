#pragma once

// Whose group a device belongs to, and where the user stands with it: what a refused open needs
// to tell the user what to do.

#include <filesystem>
#include <string>
#include <string_view>

namespace oskaren::platform {

struct DeviceGroup {
    std::string name;          // the device's group ("dialout", "uucp", "tty"...); empty if none
    bool isMember = false;     // the user belongs to it by the group file or as primary group
    bool inSession = false;    // this process carries it (getgroups): the session knows it
    bool letsGroupIn = false;  // the device's mode lets its group read and write
};

inline const std::filesystem::path DEFAULT_GROUP_FILE = "/etc/group";

// The group of device and the standing of this process's user with it. groupFile is the group
// database to read memberships from; with the default, the system's name service (which also
// knows directories such as LDAP) is asked too.
DeviceGroup DeviceGroupOf(const std::string& device,
                          const std::filesystem::path& groupFile = DEFAULT_GROUP_FILE);

// True when groupText (the format of /etc/group) lists user among the members of group gid.
bool ListsMember(std::string_view groupText, unsigned gid, std::string_view user);

}  // namespace oskaren::platform
