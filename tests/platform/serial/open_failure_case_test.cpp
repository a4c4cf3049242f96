/*
 * Pins down how the facts of a failed serial open become one case, and which group a user is told
 * to join. A helper builds each failed result by hand, so no device, lock file or second process
 * is needed. The results go through ClassifyOpenFailure row by row, while GroupToJoin is checked
 * on its own.
 */
#include "platform/serial/open_failure_case.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace oskaren::platform {
namespace {

// The defaults stand for facts not found: pid 0 is an unknown holder and an empty lockFile means
// no lock. The error is EACCES for every failure, so no row can differ from another by errno.
SerialOpenResult Failure(OpenFailure failure, DeviceGroup group = {}, int pid = 0,
                         const char* lockFile = "", const char* device = "/dev/ttyUSB3") {
    SerialOpenResult result;
    result.failure = failure;
    result.device = device;
    result.error = EACCES;
    result.group = group;
    result.holder.pid = pid;
    result.lockFile = lockFile;
    return result;
}

// One decision for the window and the tool alike, whatever words each gives it.
TEST(ClassifyOpenFailure, DecidesEachCaseOnceFromTheFacts) {
    struct Case {
        const char* name;
        SerialOpenResult failure;
        OpenFailureCase expected;
    };
    // The flags decide the refusal: with only the last set it is NoPermission, with the first as
    // well NoPermissionYet, with all three NoPermissionForGroup, and with none OwnerOnly.
    const DeviceGroup dialout{"dialout", false, false, true};
    // Busy splits on two facts: a lock file gives Locked for pid 0 and LockedBy for 42; without
    // one the same pids give Busy and BusyBy.
    const Case cases[] = {
        {"no device behind the name", Failure(OpenFailure::NoSuchDevice, {}, 0, "", ""),
         OpenFailureCase::NoDevice},
        {"gone", Failure(OpenFailure::NoSuchDevice), OpenFailureCase::Missing},
        {"lock naming no process", Failure(OpenFailure::Busy, {}, 0, "/run/lock/LCK..ttyUSB3"),
         OpenFailureCase::Locked},
        {"lock of a process", Failure(OpenFailure::Busy, {}, 42, "/run/lock/LCK..ttyUSB3"),
         OpenFailureCase::LockedBy},
        {"held, holder unknown", Failure(OpenFailure::Busy), OpenFailureCase::Busy},
        {"held by a process", Failure(OpenFailure::Busy, {}, 42), OpenFailureCase::BusyBy},
        {"owner only", Failure(OpenFailure::AccessDenied, {"root", false, false, false}),
         OpenFailureCase::OwnerOnly},
        {"not in the group", Failure(OpenFailure::AccessDenied, dialout),
         OpenFailureCase::NoPermission},
        // A group without a name that lets its members in is most likely the usual one.
        {"unknown group", Failure(OpenFailure::AccessDenied, {"", false, false, true}),
         OpenFailureCase::NoPermission},
        {"joined after logging in",
         Failure(OpenFailure::AccessDenied, {"dialout", true, false, true}),
         OpenFailureCase::NoPermissionYet},
        {"in the group, refused", Failure(OpenFailure::AccessDenied, {"tty", true, true, true}),
         OpenFailureCase::NoPermissionForGroup},
        {"not a terminal", Failure(OpenFailure::NotATerminal), OpenFailureCase::NotSerial},
        {"no descriptors", Failure(OpenFailure::NoDescriptors), OpenFailureCase::NoDescriptors},
        {"anything else", Failure(OpenFailure::Other), OpenFailureCase::Other},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyOpenFailure(c.failure), c.expected);
    }
}

TEST(GroupToJoin, IsTheDevicesGroupOrTheUsualOne) {
    EXPECT_EQ(GroupToJoin({"uucp", false, false, true}), "uucp");
    // A group left at its defaults falls back to dialout.
    EXPECT_EQ(GroupToJoin({}), "dialout");
}

}  // namespace
}  // namespace oskaren::platform
