/*
 * Turns the facts of a failed open into one case: the kind of failure picks the branch, then the
 * lock file, holder or group refines it.
 */
#include "platform/serial/open_failure_case.h"

namespace oskaren::platform {
namespace {

OpenFailureCase PermissionCase(const DeviceGroup& group) {
    // Tested before membership, which cannot matter while the mode shuts the group out.
    if (!group.letsGroupIn) {
        return OpenFailureCase::OwnerOnly;
    }
    if (!group.isMember) {
        return OpenFailureCase::NoPermission;
    }
    return group.inSession ? OpenFailureCase::NoPermissionForGroup
                           : OpenFailureCase::NoPermissionYet;
}

}  // namespace

OpenFailureCase ClassifyOpenFailure(const SerialOpenResult& failure) {
    // Comes before the switch, so an empty name gives NoDevice whatever failure says.
    if (failure.device.empty()) {
        return OpenFailureCase::NoDevice;
    }
    // With a lock file, pid 0 gives Locked and pid 1234 gives LockedBy.
    const bool holderKnown = failure.holder.pid > 0;
    switch (failure.failure) {
        case OpenFailure::NoSuchDevice:
            return OpenFailureCase::Missing;
        case OpenFailure::Busy:
            // OpenSerialDevice reports a held lock as EBUSY too; only lockFile tells the two
            // apart.
            if (!failure.lockFile.empty()) {
                return holderKnown ? OpenFailureCase::LockedBy : OpenFailureCase::Locked;
            }
            return holderKnown ? OpenFailureCase::BusyBy : OpenFailureCase::Busy;
        case OpenFailure::AccessDenied:
            return PermissionCase(failure.group);
        case OpenFailure::NotATerminal:
            return OpenFailureCase::NotSerial;
        case OpenFailure::NoDescriptors:
            return OpenFailureCase::NoDescriptors;
        case OpenFailure::LineRefused:
            return OpenFailureCase::LineRefused;
        // A result that records no failure still gets a case, Other.
        case OpenFailure::None:
        case OpenFailure::Other:
            break;
    }
    return OpenFailureCase::Other;
}

std::string GroupToJoin(const DeviceGroup& group) {
    return group.name.empty() ? "dialout" : group.name;
}

}  // namespace oskaren::platform
