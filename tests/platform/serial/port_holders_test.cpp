#include "platform/serial/port_holders.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_device.h"
#include "tests/support/access_acl.h"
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

// Which processes a search for the pty's slave looks through, and on which threads, while
// children with the given ids wait beside it.
struct LookedThrough {
    std::set<pid_t> pids;
    std::set<std::thread::id> threads;
};

LookedThrough LookThrough(const std::string& device) {
    LookedThrough seen;
    std::mutex mutex;
    const LookedThroughHook previous = SetLookedThroughHook([&](pid_t pid) {
        const std::lock_guard<std::mutex> lock(mutex);
        seen.pids.insert(pid);
        seen.threads.insert(std::this_thread::get_id());
    });
    FindPortHolders(device);
    SetLookedThroughHook(previous);
    return seen;
}

// A process that could not open the device by any of its ids is never looked through; one that
// could, even only by its saved id or a supplementary group, is.
TEST_F(PortHoldersTest, OnlyProcessesWhoseIdsCouldOpenTheDeviceAreLookedThrough) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to run children as other users";
    }
    const gid_t deviceGroup = 5;  // the device's group, whatever its name
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, deviceGroup), 0);
    const uid_t nobody = test::NOBODY_ID;
    const struct {
        const char* name;
        mode_t mode;
        test::WaitingChildren::Ids ids;
        bool lookedThrough;
    } cases[] = {
        {"root", 0600, {0, 0, 0, 0, {}}, true},
        {"another user", 0620, {nobody, nobody, nobody, nobody, {}}, false},
        {"another user who may become root again", 0620, {nobody, nobody, 0, nobody, {}}, true},
        {"a member of a group the mode lets in",
         0660,
         {nobody, nobody, nobody, nobody, {7, 5}},
         true},
        {"a member of a group the mode keeps out",
         0620,
         {nobody, nobody, nobody, nobody, {5}},
         false},
        {"anyone, by a mode open to all", 0666, {nobody, nobody, nobody, nobody, {}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), c.mode), 0);
        const test::WaitingChildren children(2, c.ids);
        ASSERT_TRUE(children.AllWaiting());
        const LookedThrough seen = LookThrough(m_pty.SlavePath());
        for (const pid_t pid : children.Pids()) {
            EXPECT_EQ(seen.pids.count(pid) == 1, c.lookedThrough) << pid;
        }
    }
}

// An ACL may let in a process the mode bits keep out: with one on the device, none is skipped.
TEST_F(PortHoldersTest, WithAnAclOnTheDeviceEveryProcessIsLookedThrough) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to make a device node and run children as other users";
    }
    const std::filesystem::path node = m_dir.Path() / "ttyAcl";
    ASSERT_TRUE(test::MakeDeviceNode(node, m_pty.SlavePath(), 0600));
    const uid_t nobody = test::NOBODY_ID;
    for (const bool acl : {false, true}) {
        SCOPED_TRACE(acl ? "an ACL lets nobody in" : "the mode keeps nobody out");
        if (acl && !test::GrantByAcl(node, nobody)) {
            GTEST_SKIP() << "the file system of " << node << " keeps no ACLs";
        }
        const test::WaitingChildren children(2, {nobody, nobody, nobody, nobody, {}});
        ASSERT_TRUE(children.AllWaiting());
        const LookedThrough seen = LookThrough(node.string());
        for (const pid_t pid : children.Pids()) {
            EXPECT_EQ(seen.pids.count(pid) == 1, acl) << pid;
        }
    }
}

// A search with a deadline says whether it got through every process by then; what it names
// holds the device either way.
TEST_F(PortHoldersTest, ASearchUntilADeadlineSaysWhetherItLookedThroughEveryProcess) {
    test::ChildHoldingDevice child(m_pty.SlavePath());
    ASSERT_TRUE(child.Holds());
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const HolderFindings whole = FindPortHoldersUntil({m_pty.SlavePath()}, far);
    EXPECT_TRUE(whole.complete);
    ASSERT_EQ(whole.holders.size(), 1u);
    ASSERT_EQ(whole.holders[0].size(), 1u);
    EXPECT_EQ(whole.holders[0][0].pid, child.Pid());

    // The first process looked through takes the search past its deadline.
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    const LookedThroughHook previous = SetLookedThroughHook(
        [soon](pid_t) { std::this_thread::sleep_until(soon + std::chrono::milliseconds(1)); });
    const HolderFindings cut = FindPortHoldersUntil({m_pty.SlavePath()}, soon);
    SetLookedThroughHook(previous);
    EXPECT_FALSE(cut.complete);
    for (const PortHolder& holder : cut.holders.at(0)) {
        EXPECT_EQ(holder.pid, child.Pid());
    }
}

// However many processes there are, the search runs on its caller's thread alone.
TEST_F(PortHoldersTest, ASearchThroughManyProcessesRunsOnOneThread) {
    const test::WaitingChildren children(600,
                                         {::getuid(), ::geteuid(), ::geteuid(), ::getegid(), {}});
    ASSERT_TRUE(children.AllWaiting());
    const LookedThrough seen = LookThrough(m_pty.SlavePath());
    EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    for (const pid_t pid : children.Pids()) {
        EXPECT_EQ(seen.pids.count(pid), 1u) << pid;
    }
}

}  // namespace
}  // namespace oskaren::platform
