/*
 * Checks the English sentences that tell a user why a port did not open and which ports exist.
 * Each SerialOpenResult is filled in by hand rather than by opening a port. Failure texts with a
 * device path are matched by fragments, while the sentence for a port without a device and the
 * port list are compared whole.
 */
#include "ui/port_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace oskaren {
namespace {

using platform::ComPortEntry;
using platform::OpenFailure;
using platform::SerialOpenResult;

TEST(PortOpenFailure, NamesThePortTheDeviceAndTheReasonOnOneLine) {
    struct Case {
        const char* name;
        OpenFailure failure;
        int error;
        const char* mustContain;
    };
    const Case cases[] = {
        {"no such device", OpenFailure::NoSuchDevice, ENOENT, "does not exist"},
        {"busy", OpenFailure::Busy, EBUSY, "in use"},
        {"access denied", OpenFailure::AccessDenied, EACCES, "sudo usermod -aG dialout $USER"},
        {"not a terminal", OpenFailure::NotATerminal, ENOTTY, "not a serial device"},
        {"other", OpenFailure::Other, EISDIR, "directory"},
    };
    // Port number and device path are the same for each row, so a difference in the reason can
    // come only from failure and error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialOpenResult result;
        result.device = "/dev/ttyUSB3";
        result.failure = c.failure;
        result.error = c.error;
        const std::string text = DescribePortOpenFailure(3, result);
        // rfind from position 0 can match only at the very start, so this is a prefix check.
        EXPECT_EQ(text.rfind("COM3: ", 0), 0u) << text;
        EXPECT_NE(text.find("/dev/ttyUSB3"), std::string::npos) << text;
        EXPECT_NE(text.find(c.mustContain), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    // With device left empty there is no path to name, and a sentence without one is expected.
    SerialOpenResult unmapped;
    unmapped.failure = OpenFailure::NoSuchDevice;
    EXPECT_EQ(DescribePortOpenFailure(5, unmapped),
              "COM5: No serial device is known by that port name.");
}

TEST(PortListText, OneLinePerPortWithItsDescriptionOrTheLineForNone) {
    EXPECT_EQ(DescribeComPorts({}), "No serial port found: COM1 to COM8 name no device now.");
    const std::vector<ComPortEntry> ports = {
        {1, "/dev/pts/4", "virtual gateway", true},
        {2, "/dev/ttyUSB0", "", false},
    };
    // An empty description drops its parentheses too, and no newline follows the last port.
    EXPECT_EQ(DescribeComPorts(ports), "COM1: /dev/pts/4 (virtual gateway)\nCOM2: /dev/ttyUSB0");
}

}  // namespace
}  // namespace oskaren
