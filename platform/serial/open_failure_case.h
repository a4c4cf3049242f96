#pragma once

// What a port that would not open comes to for the person at it: one decision from the serial
// layer's facts, which each program then words in its own language (the window from res/, the
// production line's tool in English).

#include <string>

#include "platform/serial/device_group.h"
#include "platform/serial/serial_device.h"

namespace oskaren::platform {

enum class OpenFailureCase {
    NoDevice,              // the name maps to no device
    Missing,               // the device does not exist
    Locked,                // a UUCP lock file keeps it, naming no live process
    LockedBy,              // a UUCP lock file keeps it for a known process
    Busy,                  // another program holds it, which is not known
    BusyBy,                // a known program holds it
    OwnerOnly,             // its mode lets only its owner in: no group would help
    NoPermission,          // the user is not in the device's group
    NoPermissionYet,       // in the group, but this session started before joining it
    NoPermissionForGroup,  // in the group, and still refused
    NotSerial,             // the node is no serial device
    NoDescriptors,         // no file descriptor was left
    LineRefused,           // opened, but the driver would not take the line settings
    Other,                 // anything else: the system's reason says it
};

OpenFailureCase ClassifyOpenFailure(const SerialOpenResult& failure);

// The group the words name: the device's, or where it is unknown the usual one for serial
// devices, which the device is then still most likely in.
std::string GroupToJoin(const DeviceGroup& group);

}  // namespace oskaren::platform
