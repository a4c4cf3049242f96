/*
 * Sets up holders of a pseudo terminal's slave node and compares what FindPortHolders returns with
 * the processes the tests control. The holder is either this process, through OpenSerialDevice, or
 * a child that opens the node and keeps it. Where there is a holder, the search runs only after
 * the open is known to have worked, because an empty answer would otherwise prove nothing.
 */
#include "platform/serial/port_holders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_device.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

// The kernel cuts the name in comm to 15 characters, so the expected value is read from there and
// not from the executable's path. A child that was forked and runs no other program carries the
// same name.
std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class PortHoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = PseudoTerminal::Open(&error);
        ASSERT_TRUE(m_pty.IsOpen()) << error;
        ASSERT_TRUE(m_dir.IsMade());
    }

    PseudoTerminal m_pty;
    test::TempDir m_dir;
};

// The handle stays open across the search, so the empty answer shows that the caller's own
// descriptors are left out, not that nobody has the node.
TEST_F(PortHoldersTest, ThisProcessAloneIsNoHolder) {
    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    ASSERT_GE(opened.handle, 0);
    EXPECT_TRUE(FindPortHolders(m_pty.SlavePath()).empty());
    CloseSerialDevice(opened.handle);
}

TEST_F(PortHoldersTest, AChildHoldingTheDeviceIsFoundWithItsProgramName) {
    test::ChildHoldingDevice child(m_pty.SlavePath());
    ASSERT_TRUE(child.Holds());
    const std::vector<PortHolder> holders = FindPortHolders(m_pty.SlavePath());
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, child.Pid());
    EXPECT_EQ(holders[0].program, OwnProgramName());

    child.Release();
    EXPECT_TRUE(FindPortHolders(m_pty.SlavePath()).empty());
}

// Holders are matched by the node they opened, so the path used on either side does not matter.
TEST_F(PortHoldersTest, AHolderIsFoundWhicheverPathNamesTheDevice) {
    const std::filesystem::path link = m_dir.Path() / "by-id-gateway";
    std::filesystem::create_symlink(m_pty.SlavePath(), link);
    test::ChildHoldingDevice child(link.string());
    ASSERT_TRUE(child.Holds());

    for (const std::string& path : {m_pty.SlavePath(), link.string()}) {
        const std::vector<PortHolder> holders = FindPortHolders(path);
        ASSERT_EQ(holders.size(), 1u) << path;
        EXPECT_EQ(holders[0].pid, child.Pid()) << path;
    }
}

TEST_F(PortHoldersTest, AHolderOfAnotherDeviceIsNotCounted) {
    test::ChildHoldingDevice child(m_pty.SlavePath());
    ASSERT_TRUE(child.Holds());
    // Opened after the fork, so the child has inherited nothing of it.
    PseudoTerminal other = PseudoTerminal::Open();
    ASSERT_TRUE(other.IsOpen());
    EXPECT_TRUE(FindPortHolders(other.SlavePath()).empty());
}

TEST(PortHolders, AMissingDeviceHasNoHolders) {
    EXPECT_TRUE(FindPortHolders("/dev/oskaren-no-such-device").empty());
    EXPECT_TRUE(FindPortHolders("").empty());
}

// A user who may not look into root's descriptors gets no holders and no error.
TEST_F(PortHoldersTest, ProcessesThatCannotBeInspectedAreSkipped) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to run the looking child as another user";
    }
    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    ASSERT_GE(opened.handle, 0);
    const std::string path = m_pty.SlavePath();
    // The child's exit code carries the number of holders it found, with CHILD_CANNOT_DROP set
    // apart for a failed switch of user. The parent closes its handle only afterwards, so there is
    // a holder to miss while the child looks.
    const int found = test::RunInChild([&path] {
        if (!test::DropToNobody()) {
            return test::CHILD_CANNOT_DROP;
        }
        return static_cast<int>(FindPortHolders(path).size());
    });
    CloseSerialDevice(opened.handle);
    ASSERT_NE(found, test::CHILD_CANNOT_DROP);
    EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace oskaren::platform
