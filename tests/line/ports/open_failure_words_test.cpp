/*
 * Checks the English sentence built for a serial port that failed to open. Each table row fills a
 * fresh open result, and the whole sentence is compared, so any change of wording must be made
 * here too. No device is opened: the failure kind, group, holder and lock file are set by hand.
 */
#include "line/ports/open_failure_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace oskaren::line {
namespace {

using platform::OpenFailure;

TEST(DescribeOpenFailure, WordsEachCaseInEnglish) {
    struct Case {
        const char* name;
        OpenFailure failure;
        // Matters in the AccessDenied rows. An empty name makes the advice fall back to dialout;
        // {"uucp", true, false, true} gives the advice to log in again, while {"tty", true, true,
        // true} reports a refusal despite membership.
        platform::DeviceGroup group;
        // With a lock file, 0 yields "which names no process"; 7 drops that clause, and since the
        // row gives no program name, no holder is mentioned.
        int pid;
        const char* lockFile;
        const char* expected;
    };
    const Case cases[] = {
        {"missing",
         OpenFailure::NoSuchDevice,
         {},
         0,
         "",
         "/dev/ttyUSB3 does not exist (is the adapter plugged in?)."},
        {"locked",
         OpenFailure::Busy,
         {},
         0,
         "/run/lock/LCK..ttyUSB3",
         "/dev/ttyUSB3 is locked by /run/lock/LCK..ttyUSB3, which names no process."},
        {"locked by",
         OpenFailure::Busy,
         {},
         7,
         "/run/lock/LCK..ttyUSB3",
         "/dev/ttyUSB3 is locked by /run/lock/LCK..ttyUSB3."},
        {"busy", OpenFailure::Busy, {}, 7, "", "/dev/ttyUSB3 is in use by another program."},
        {"owner only",
         OpenFailure::AccessDenied,
         {"root", false, false, false},
         0,
         "",
         "No permission to open /dev/ttyUSB3: only its owner may open it."},
        {"unknown group",
         OpenFailure::AccessDenied,
         {"", false, false, true},
         0,
         "",
         "No permission to open /dev/ttyUSB3: join the dialout group (sudo usermod -aG dialout "
         "$USER), then log out and in again."},
        {"joined after logging in",
         OpenFailure::AccessDenied,
         {"uucp", true, false, true},
         0,
         "",
         "No permission to open /dev/ttyUSB3: you are in the uucp group, but this session "
         "started before you joined it: log out and in again."},
        {"in the group",
         OpenFailure::AccessDenied,
         {"tty", true, true, true},
         0,
         "",
         "No permission to open /dev/ttyUSB3: the device belongs to the tty group, which you are "
         "in, yet the open was refused."},
        {"not a terminal",
         OpenFailure::NotATerminal,
         {},
         0,
         "",
         "/dev/ttyUSB3 is not a serial device."},
        {"no descriptors",
         OpenFailure::NoDescriptors,
         {},
         0,
         "",
         "/dev/ttyUSB3 could not be opened: too many open files (see ulimit -n)."},
        {"other",
         OpenFailure::Other,
         {},
         0,
         "",
         "/dev/ttyUSB3 could not be opened: Input/output error."},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share one loop.
        SCOPED_TRACE(c.name);
        platform::SerialOpenResult failure;
        failure.failure = c.failure;
        failure.device = "/dev/ttyUSB3";
        // Only the Other row expects the system's error text, "Input/output error" for EIO. The
        // rest carry EACCES, even "missing", so their sentences must come from the failure kind.
        failure.error = c.failure == OpenFailure::Other ? EIO : EACCES;
        failure.group = c.group;
        failure.holder.pid = c.pid;
        failure.lockFile = c.lockFile;
        EXPECT_EQ(DescribeOpenFailure(failure), c.expected);
    }
}

}  // namespace
}  // namespace oskaren::line
