// What oskarenctl says of a port that would not open because of a lock file.

#include "line/ports/port_jobs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace oskaren::line {
namespace {

TEST(NotOpened, ALockFileThatKeepsThePortIsNamed) {
    // A device that does not exist, so that no process of this machine is found holding it.
    const NamedPort port{"COM3", "/dev/oskaren-test-no-such-device", "", "", "", nullptr, true, ""};
    platform::SerialOpenResult failure;
    failure.device = port.device;
    failure.failure = platform::OpenFailure::Busy;
    failure.error = EBUSY;
    failure.lockFile = "/run/lock/LCK..oskaren-test-no-such-device";
    EXPECT_EQ(DescribeNotOpened(port, failure),
              port.device + " is locked by " + failure.lockFile + ", which names no process.");
    failure.holder = {4242, "minicom"};
    EXPECT_EQ(DescribeNotOpened(port, failure),
              port.device + " is locked by " + failure.lockFile + " (held by minicom [4242]).");
    // Whose lock file it is, so that the user knows whom to ask.
    failure.lockOwner = "ann";
    EXPECT_EQ(DescribeNotOpened(port, failure), port.device + " is locked by " + failure.lockFile +
                                                    ", made by ann (held by minicom [4242]).");
}

}  // namespace
}  // namespace oskaren::line
