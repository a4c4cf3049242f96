/*
 * Hand-built open results and port lists are passed to the two wording functions, and the complete
 * Chinese text that comes back is compared. No serial port is opened: the failure, error number,
 * holder, group and lock file are all plain values set by the tests. Any change to the wording,
 * punctuation or line breaks therefore has to be made here as well.
 */
#include "ui/port_words.h"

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
        // In these rows the number reaches the text only for OpenFailure::Other, which prints its
        // symbolic name and its localized message.
        int error;
        // Left as {} when the holder is unknown. A pid without a name is still reported, with "?"
        // in place of the name, as in the row with pid 77.
        platform::PortHolder holder;
        // The flags pick the advice when access is denied. With the last one false, only the owner
        // is let in. Otherwise false, false asks the user to join the group, true, false to log in
        // again, and true, true just names the group.
        platform::DeviceGroup group;
        const char* expected;
    };
    const Case cases[] = {
        {"no such device",
         OpenFailure::NoSuchDevice,
         ENOENT,
         {},
         {},
         "COM3：/dev/ttyUSB3 不存在（适配器插好了吗？）。"},
        {"busy, holder unknown",
         OpenFailure::Busy,
         EBUSY,
         {},
         {},
         "COM3：/dev/ttyUSB3 正被另一个程序占用。"},
        {"busy, holder known",
         OpenFailure::Busy,
         EBUSY,
         {4242, "minicom"},
         {},
         "COM3：/dev/ttyUSB3 正被 minicom（pid 4242）占用。"},
        {"busy, holder without a name",
         OpenFailure::Busy,
         EBUSY,
         {77, ""},
         {},
         "COM3：/dev/ttyUSB3 正被 ?（pid 77）占用。"},
        {"not in the group",
         OpenFailure::AccessDenied,
         EACCES,
         {},
         {"uucp", false, false, true},
         "COM3：没有打开 /dev/ttyUSB3 的权限：请加入 uucp 组（sudo usermod -aG uucp $USER），"
         "然后注销并重新登录。"},
        {"in the group since this session",
         OpenFailure::AccessDenied,
         EACCES,
         {},
         {"dialout", true, false, true},
         "COM3：没有打开 /dev/ttyUSB3 的权限：您已加入 dialout 组，但当前会话是在此之前登录的，"
         "请注销并重新登录。"},
        {"in the group and still refused",
         OpenFailure::AccessDenied,
         EACCES,
         {},
         {"tty", true, true, true},
         "COM3：没有打开 /dev/ttyUSB3 的权限（设备属于 tty 组）。"},
        {"only the owner let in",
         OpenFailure::AccessDenied,
         EACCES,
         {},
         {"root", false, false, false},
         "COM3：没有打开 /dev/ttyUSB3 的权限：只有它的所有者可以打开它。"},
        {"not a terminal",
         OpenFailure::NotATerminal,
         ENOTTY,
         {},
         {},
         "COM3：/dev/ttyUSB3 不是串口设备。"},
        {"line settings refused",
         OpenFailure::LineRefused,
         EIO,
         {},
         {},
         "COM3：/dev/ttyUSB3 不接受所需的串口设置（9600 波特，8 位数据位，无校验，1 位停止位）。"},
        {"other",
         OpenFailure::Other,
         EISDIR,
         {},
         {},
         "COM3：无法打开 /dev/ttyUSB3（EISDIR：是一个目录）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each row keeps the lock file at its default, so the busy rows get the
        // wording without one.
        SerialOpenResult result;
        result.device = "/dev/ttyUSB3";
        result.failure = c.failure;
        result.error = c.error;
        result.holder = c.holder;
        result.group = c.group;
        EXPECT_EQ(DescribePortOpenFailure(3, result), c.expected);
    }
    // The device is never set here, so the text can name only the port number.
    SerialOpenResult unmapped;
    unmapped.failure = OpenFailure::NoSuchDevice;
    EXPECT_EQ(DescribePortOpenFailure(5, unmapped), "COM5：没有与此端口名对应的串口设备。");
}

// A lock file that keeps the port is named, with its program when the lock names one.
TEST(PortOpenFailure, NamesTheLockFileThatKeepsThePort) {
    SerialOpenResult result;
    result.device = "/dev/ttyUSB3";
    result.failure = OpenFailure::Busy;
    result.error = EBUSY;
    result.lockFile = "/run/lock/LCK..ttyUSB3";
    EXPECT_EQ(
        DescribePortOpenFailure(3, result),
        "COM3：/dev/ttyUSB3 已被锁文件 /run/lock/LCK..ttyUSB3 锁定，其中没有写明程序的 pid。");
    // The lock file stays set from above. With a holder known, the program becomes the subject and
    // the lock file moves into the closing brackets.
    result.holder = {4242, "minicom"};
    EXPECT_EQ(DescribePortOpenFailure(3, result),
              "COM3：/dev/ttyUSB3 正被 minicom（pid 4242）占用（锁文件 /run/lock/LCK..ttyUSB3）。");
}

TEST(PortListText, OneLinePerPortWithItsDescriptionOrTheLineForNone) {
    EXPECT_EQ(DescribeComPorts({}), "未找到串口：COM1 到 COM8 目前都没有对应的设备。");
    const std::vector<ComPortEntry> ports = {
        {1, "/dev/pts/4", "virtual gateway", true},
        {2, "/dev/ttyUSB0", "", false},
    };
    // A description adds brackets after the device and an empty one adds nothing. Lines are joined
    // by a newline, with none after the last.
    EXPECT_EQ(DescribeComPorts(ports), "COM1：/dev/pts/4（virtual gateway）\nCOM2：/dev/ttyUSB0");
}

}  // namespace
}  // namespace oskaren
