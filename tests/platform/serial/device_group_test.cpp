// The group facts a refused open reports, read as the unprivileged user in a child.

#include "platform/serial/device_group.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_device.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

TEST(GroupFile, ListsAMemberOnlyInTheGroupsOwnLine) {
    const char text[] =
        "root:x:0:\n"
        "dialout:x:20:alice,bob\n"
        "uucp:x:10: carol\n"
        "broken line\n"
        "tty:x:5:";
    struct Case {
        const char* name;
        unsigned gid;
        const char* user;
        bool listed;
    };
    const Case cases[] = {
        {"first member", 20, "alice", true}, {"last member", 20, "bob", true},
        {"blank before", 10, "carol", true}, {"member elsewhere", 5, "alice", false},
        {"part of a name", 20, "al", false}, {"no such group", 99, "alice", false},
        {"empty member list", 0, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListsMember(text, c.gid, c.user), c.listed) << c.name;
    }
}

// What DeviceGroupOf and OpenSerialDevice tell the unprivileged user about a device of group.
struct Seen {
    char group[32] = {};
    bool isMember = false;
    bool inSession = false;
    bool letsGroupIn = false;
    int failure = -1;
};

class DeviceGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::IsRoot()) {
            GTEST_SKIP() << "needs root to give the pty to a group and run as another user";
        }
        std::string error;
        m_pty = PseudoTerminal::Open(&error);
        ASSERT_TRUE(m_pty.IsOpen()) << error;
        ASSERT_TRUE(m_dir.IsMade());
    }

    // Gives the pty to group with mode and looks at it as nobody, with groupFile as the group
    // database; false when the child could not be run.
    bool SeenByNobody(gid_t group, mode_t mode, const std::string& groupFile, Seen* seen) {
        const std::string path = m_pty.SlavePath();
        if (::chown(path.c_str(), 0, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
            return false;
        }
        int report[2];
        if (::pipe(report) != 0) {
            return false;
        }
        const int code = test::RunInChild([&] {
            ::close(report[0]);
            if (!test::DropToNobody()) {
                return test::CHILD_CANNOT_DROP;
            }
            Seen facts;
            const DeviceGroup found = DeviceGroupOf(path, groupFile);
            std::strncpy(facts.group, found.name.c_str(), sizeof facts.group - 1);
            facts.isMember = found.isMember;
            facts.inSession = found.inSession;
            facts.letsGroupIn = found.letsGroupIn;
            const SerialOpenResult opened = OpenSerialDevice(path);
            facts.failure = static_cast<int>(opened.failure);
            // The open's own facts must be those DeviceGroupOf finds in /etc/group.
            if (opened.group.name != DeviceGroupOf(path).name) {
                return 2;
            }
            return ::write(report[1], &facts, sizeof facts) == sizeof facts ? 0 : 1;
        });
        ::close(report[1]);
        const bool read = ::read(report[0], seen, sizeof *seen) == sizeof *seen;
        ::close(report[0]);
        return code == 0 && read;
    }

    PseudoTerminal m_pty;
    test::TempDir m_dir;
};

TEST_F(DeviceGroupTest, ARefusedDeviceNamesItsOwnGroup) {
    for (const char* name : {"dialout", "uucp", "tty"}) {
        SCOPED_TRACE(name);
        const group* entry = ::getgrnam(name);
        if (entry == nullptr) {
            continue;  // not on this system
        }
        Seen seen;
        ASSERT_TRUE(SeenByNobody(entry->gr_gid, 0660, "/etc/group", &seen));
        EXPECT_EQ(seen.failure, static_cast<int>(OpenFailure::AccessDenied));
        EXPECT_STREQ(seen.group, name);
        EXPECT_FALSE(seen.isMember);
        EXPECT_FALSE(seen.inSession);
        EXPECT_TRUE(seen.letsGroupIn);
    }
}

// Write access alone, as a pty has for its group tty, is no way in for the group.
TEST_F(DeviceGroupTest, ADeviceClosedToItsGroupSaysSo) {
    for (const mode_t mode : {0600, 0620}) {
        Seen seen;
        ASSERT_TRUE(SeenByNobody(5, mode, "/etc/group", &seen));
        EXPECT_EQ(seen.failure, static_cast<int>(OpenFailure::AccessDenied)) << mode;
        EXPECT_FALSE(seen.letsGroupIn) << mode;
    }
}

// Added to the group after logging in: the group file lists the user, the session lacks it.
TEST_F(DeviceGroupTest, AMemberWhoseSessionPredatesTheGroupIsToldSo) {
    const gid_t gid = 20;
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);  // for nobody to read the file
    const std::string groupFile = (m_dir.Path() / "group").string();
    std::ofstream(groupFile) << "root:x:0:\nserial:x:" << gid << ":someone,nobody\n";
    Seen seen;
    ASSERT_TRUE(SeenByNobody(gid, 0660, groupFile, &seen));
    EXPECT_TRUE(seen.isMember);
    EXPECT_FALSE(seen.inSession);
}

}  // namespace
}  // namespace oskaren::platform
