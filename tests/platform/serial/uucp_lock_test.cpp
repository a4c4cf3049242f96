// The UUCP lock files shared with other serial programs, in the machine's real lock folder: a
// pty's name is unique while it exists, so no other test or program meets these files.

#include "platform/serial/uucp_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/serial/device_access.h"
#include "platform/serial/ending_signals.h"
#include "platform/serial/port_holders.h"
#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/uucp_lock_table.h"
#include "tests/support/access_acl.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_text.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;
using test::LockText;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A PID that ran once and is gone now.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    test::WaitForChild(pid);
    return pid;
}

class UucpLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = PseudoTerminal::Open(&error);
        ASSERT_TRUE(m_pty.IsOpen()) << error;
        m_lock = UucpLockPath(m_pty.SlavePath());
        if (::access(m_lock.parent_path().c_str(), W_OK) != 0) {
            GTEST_SKIP() << "may not write in " << m_lock.parent_path();
        }
        // The pty is new, so a lock of its name was left by a program that ended long ago.
        std::error_code ignored;
        fs::remove(m_lock, ignored);
    }
    void TearDown() override {
        // Once the master is closed the pty's number is free, and its lock may be a neighbour's.
        if (m_pty.IsOpen()) {
            std::error_code ignored;
            fs::remove(m_lock, ignored);
        }
    }
    void PlantLock(const std::string& text) const { std::ofstream(m_lock) << text; }

    PseudoTerminal m_pty;
    fs::path m_lock;
};

TEST(UucpLockPaths, NameTheDeviceBelowDevWithSlashesMadeUnderscores) {
    const fs::path folder = UucpLockPath("/dev/ttyUSB0").parent_path();
    EXPECT_TRUE(folder == "/run/lock" || folder == "/var/lock") << folder;
    EXPECT_EQ(UucpLockPath("/dev/ttyUSB0").filename(), "LCK..ttyUSB0");
    EXPECT_EQ(UucpLockPath("/dev/pts/7").filename(), "LCK..pts_7");
    EXPECT_EQ(UucpLockPath("/elsewhere/ttyFAKE").filename(), "LCK..ttyFAKE");
}

TEST_F(UucpLockTest, OpeningWritesOurPidAndClosingRemovesIt) {
    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    ASSERT_GE(opened.handle, 0);
    EXPECT_EQ(ReadFile(m_lock), LockText(::getpid()));
    CloseSerialDevice(opened.handle);
    EXPECT_FALSE(fs::exists(m_lock));
}

TEST_F(UucpLockTest, ARefusedSecondOpenInThisProcessLeavesTheHoldersLock) {
    const SerialOpenResult first = OpenSerialDevice(m_pty.SlavePath());
    ASSERT_GE(first.handle, 0);
    const SerialOpenResult second = OpenSerialDevice(m_pty.SlavePath());
    EXPECT_EQ(second.failure, OpenFailure::Busy);
    EXPECT_EQ(ReadFile(m_lock), LockText(::getpid()));
    CloseSerialDevice(first.handle);
    EXPECT_FALSE(fs::exists(m_lock));
}

// Found by whichever path the device is opened.
TEST_F(UucpLockTest, ALinkToTheDeviceTakesTheDevicesOwnLock) {
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    const fs::path link = dir.Path() / "by-id-gateway";
    fs::create_symlink(m_pty.SlavePath(), link);
    EXPECT_EQ(UucpLockPath(link.string()), m_lock);
}

TEST_F(UucpLockTest, ALockOfARunningProgramKeepsUsOutAndNamesIt) {
    const fs::path lock = m_lock;
    test::HoldingChild other([&lock](const test::HoldingChild::Hold& hold) {
        std::ofstream(lock) << LockText(::getpid());
        hold(true);
    });
    ASSERT_TRUE(other.Holds());

    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
    EXPECT_EQ(opened.failure, OpenFailure::Busy);
    EXPECT_EQ(opened.holder.pid, other.Pid());
    EXPECT_EQ(opened.holder.program, ProgramName(::getpid()));
    EXPECT_EQ(opened.lockFile, m_lock.string());
    EXPECT_EQ(ReadFile(m_lock), LockText(other.Pid())) << "someone else's lock stays";
}

// Writes, as nobody, a lock file at lock that names PID 1; 0 when it was written.
int PlantLockAsNobody(const fs::path& lock) {
    return test::RunInChild([&lock] {
        if (!test::DropToNobody()) {
            return test::CHILD_CANNOT_DROP;
        }
        std::ofstream file(lock);
        file << LockText(1);
        return file.good() ? 0 : 1;
    });
}

// Any local user may write the lock folder. A lock made by one who could not open the device
// would keep out those who can for as long as the PID it names runs (PID 1: for ever), so it is
// no lock; made by one who could, it is honoured and its maker named.
TEST_F(UucpLockTest, ALockOfAUserWhoCouldNotOpenTheDeviceIsNoLock) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "planting a lock as another user needs root";
    }
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
        bool honoured;
    };
    const Case cases[] = {
        {"owner only", 0600, 0, false},
        {"owner and group, nobody outside it", 0660, 0, false},
        {"nobody's group may open it", 0660, test::NOBODY_ID, true},
        {"everyone may open it", 0666, 0, true},
    };
    const fs::path lock = m_lock;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, row.group), 0);
        ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), row.mode), 0);
        ASSERT_EQ(PlantLockAsNobody(lock), 0) << "nobody could not write " << lock;
        const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
        if (row.honoured) {
            EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
            EXPECT_EQ(opened.failure, OpenFailure::Busy);
            EXPECT_EQ(opened.holder.pid, 1);
            EXPECT_EQ(opened.lockFile, m_lock.string());
            EXPECT_EQ(opened.lockOwner, "nobody");
            EXPECT_EQ(ReadFile(m_lock), LockText(1)) << "the lock stays";
        } else {
            EXPECT_NE(opened.handle, INVALID_SERIAL_HANDLE) << static_cast<int>(opened.failure);
            EXPECT_EQ(ReadFile(m_lock), LockText(::getpid())) << "ours took its place";
        }
        CloseSerialDevice(opened.handle);
        std::error_code ignored;
        fs::remove(m_lock, ignored);
    }
}

// A user the mode bits keep out may be let in by an ACL (setfacl, a desktop's rule for the user
// at the seat): whether they could open the device cannot be told, so their lock is honoured.
TEST_F(UucpLockTest, ALockOfAUserAnAclMayLetInIsHonoured) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "making a device node and planting a lock as another user needs root";
    }
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    // Named after this process, so that its lock is no other program's.
    const fs::path node = dir.Path() / ("ttyAcl" + std::to_string(::getpid()));
    ASSERT_TRUE(test::MakeDeviceNode(node, m_pty.SlavePath(), 0600));
    const fs::path lock = UucpLockPath(node.string());
    for (const bool acl : {false, true}) {
        SCOPED_TRACE(acl ? "let in by an ACL" : "kept out by the mode bits");
        if (acl && !test::GrantByAcl(node, test::NOBODY_ID)) {
            GTEST_SKIP() << "the file system of " << node << " keeps no ACLs";
        }
        ASSERT_EQ(PlantLockAsNobody(lock), 0) << "nobody could not write " << lock;
        // The lock alone: a pty's slave opens only through its own file system's node.
        const UucpLockOutcome taken = TakeUucpLock(node.string());
        if (acl) {
            EXPECT_EQ(taken.state, UucpLockOutcome::State::Held);
            EXPECT_EQ(taken.holder, 1);
            EXPECT_EQ(taken.lockOwner, test::NOBODY_ID);
            EXPECT_EQ(ReadFile(lock), LockText(1)) << "the lock stays";
        } else {
            EXPECT_EQ(taken.state, UucpLockOutcome::State::Taken);
            EXPECT_EQ(ReadFile(lock), LockText(::getpid())) << "ours took its place";
            ReleaseUucpLock(node.string());
        }
        std::error_code ignored;
        fs::remove(lock, ignored);
    }
}

// Neither the opener nor the maker is root: the opener may not remove the other user's lock from
// the sticky lock folder, so it passes it over and opens without a lock of its own.
TEST_F(UucpLockTest, AnotherUsersLockThatCannotBeRemovedIsPassedOver) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "running as two other users needs root";
    }
    // A user of no group of the device's, as any local account would be.
    constexpr uid_t STRANGER = 4242;
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, test::NOBODY_ID), 0);
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), 0660), 0);
    const fs::path lock = m_lock;
    const int planted = test::RunInChild([&lock] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(STRANGER) != 0 || ::setuid(STRANGER) != 0) {
            return test::CHILD_CANNOT_DROP;
        }
        std::ofstream file(lock);
        file << LockText(1);
        return file.good() ? 0 : 1;
    });
    ASSERT_EQ(planted, 0) << "uid " << STRANGER << " could not write " << lock;
    const test::ChildOpenOutcome opened = test::OpenInChild(m_pty.SlavePath(), true);
    ASSERT_TRUE(opened.ran);
    EXPECT_EQ(opened.failure, OpenFailure::None) << "error " << opened.error;
    EXPECT_EQ(ReadFile(m_lock), LockText(1)) << "another user's file stays";
}

TEST(CouldOpenReadWrite, JudgesByTheOneClassOfModeBitsThatApplies) {
    struct stat device {};
    device.st_uid = 1000;
    device.st_gid = 20;
    struct Case {
        const char* name;
        mode_t mode;
        serial::Credentials who;
        bool could;
    };
    const Case cases[] = {
        {"root, whatever the mode", 0000, {0, 0, {}}, true},
        {"the owner by its own bits", 0600, {1000, 1000, {}}, true},
        {"the owner refused by its own bits, though others may", 0066, {1000, 1000, {}}, false},
        {"read-only for the owner", 0400, {1000, 1000, {}}, false},
        {"the group by its primary group", 0660, {1001, 20, {}}, true},
        {"the group by a supplementary group", 0660, {1001, 100, {100, 20}}, true},
        {"a member refused by the group's bits, though others may", 0606, {1001, 20, {}}, false},
        {"someone else by the others' bits", 0666, {1001, 100, {100}}, true},
        {"someone else outside the group", 0660, {1001, 100, {100}}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        device.st_mode = S_IFCHR | row.mode;
        EXPECT_EQ(serial::CouldOpenReadWrite(device, row.who), row.could);
    }
}

// Its program ended without removing it, and another program of ours got the PID since: a
// lock dated a minute ago, or one dated in the future, which no program that just made it has.
TEST_F(UucpLockTest, AnOldOrFutureLockOfOursWhoseProcessHasNotGotTheDeviceIsStale) {
    for (const long shift : {-60L, 3600L}) {
        SCOPED_TRACE(shift);
        const fs::path lock = m_lock;
        test::HoldingChild reused([&lock, shift](const test::HoldingChild::Hold& hold) {
            std::ofstream(lock) << LockText(::getpid());
            const timespec when[2] = {{::time(nullptr) + shift, 0}, {::time(nullptr) + shift, 0}};
            hold(::utimensat(AT_FDCWD, lock.c_str(), when, 0) == 0);
        });
        ASSERT_TRUE(reused.Holds());

        const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
        ASSERT_GE(opened.handle, 0) << static_cast<int>(opened.failure);
        EXPECT_EQ(ReadFile(m_lock), LockText(::getpid()));
        CloseSerialDevice(opened.handle);
    }
}

// Its program was killed a moment after it took the lock, and its parent has not collected it
// yet: the lock is young and its PID still answers, but a process that has ended holds nothing
// and will open nothing, so the lock is as stale as that of a PID gone.
TEST_F(UucpLockTest, AYoungLockOfAnEndedProcessNotYetCollectedIsStale) {
    const std::string slave = m_pty.SlavePath();
    const pid_t child = ::fork();
    if (child == 0) {
        // Ends without giving the lock back, as SIGKILL or a crash would have it.
        ::_exit(OpenSerialDevice(slave).handle >= 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    siginfo_t ended{};
    // Waited for without collecting it, which leaves it a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(ended.si_status, 0) << "the child could not open " << slave;
    ASSERT_EQ(ReadFile(m_lock), LockText(child));
    ASSERT_EQ(::kill(child, 0), 0) << "not collected, the ended child still answers";

    const SerialOpenResult opened = OpenSerialDevice(slave);
    EXPECT_GE(opened.handle, 0) << static_cast<int>(opened.failure) << " " << opened.lockFile;
    EXPECT_EQ(ReadFile(m_lock), LockText(::getpid()));
    CloseSerialDevice(opened.handle);
    test::WaitForChild(child);
}

// A pty's master, alone; its slave's path is named.
int OpenMasterOnly(std::string* slave) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return -1;
    }
    const char* name = ::ptsname(master);
    *slave = name != nullptr ? name : "";
    return master;
}

// The process that serves a pty (the virtual gateway keeps the slave open beside the master)
// is not counted as a user of the device by the holder search, nor by a lock naming it; one
// that serves another pty and has this one open is a user. The lock's owner is judged by its
// own descriptors: the open never searches through the machine's processes.
TEST_F(UucpLockTest, ALockNamingThePtysOwnServerIsNotHeld) {
    const struct {
        const char* name;
        bool keepsSlave;  // PseudoTerminal's slave keeper, beside the master
        bool usesOurs;    // the lock is planted on m_pty's slave, which it holds open
        bool held;
    } cases[] = {
        {"server keeping its slave open", true, false, false},
        {"server with its master alone", false, false, false},
        {"server of another pty using this one", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.IsMade());
        const fs::path told = dir.Path() / "slave";
        const std::string ours = m_pty.SlavePath();
        test::HoldingChild server([&told, &c, &ours](const test::HoldingChild::Hold& hold) {
            std::string slave;
            const PseudoTerminal served = c.keepsSlave ? PseudoTerminal::Open() : PseudoTerminal();
            const int master = c.keepsSlave ? served.Master() : OpenMasterOnly(&slave);
            if (c.keepsSlave) {
                slave = served.SlavePath();
            }
            const int used = c.usesOurs ? ::open(ours.c_str(), O_RDWR | O_NOCTTY) : -1;
            const std::string locked = c.usesOurs ? ours : slave;
            std::ofstream(told) << locked;
            std::ofstream(UucpLockPath(locked)) << LockText(::getpid());
            hold(master >= 0 && (used >= 0 || !c.usesOurs));
            std::error_code ignored;
            fs::remove(UucpLockPath(locked), ignored);
        });
        ASSERT_TRUE(server.Holds());
        const std::string slave = ReadFile(told);
        ASSERT_EQ(ReadFile(UucpLockPath(slave)), LockText(server.Pid()));
        ASSERT_EQ(FindPortHolders(slave).empty(), !c.held);

        const std::size_t searches = ProcessSearchesStarted();
        const SerialOpenResult opened = OpenSerialDevice(slave);
        EXPECT_EQ(ProcessSearchesStarted(), searches) << "the open searched every process";
        if (c.held) {
            EXPECT_EQ(opened.failure, OpenFailure::Busy);
            EXPECT_EQ(opened.holder.pid, server.Pid());
            EXPECT_EQ(ReadFile(UucpLockPath(slave)), LockText(server.Pid()));
        } else {
            ASSERT_GE(opened.handle, 0)
                << static_cast<int>(opened.failure) << " " << opened.lockFile;
            EXPECT_EQ(ReadFile(UucpLockPath(slave)), LockText(::getpid()));
        }
        CloseSerialDevice(opened.handle);
    }
}

// A device pulled out while open still gives its lock back at close.
TEST_F(UucpLockTest, ClosingAVanishedDeviceRemovesItsLock) {
    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    ASSERT_GE(opened.handle, 0);
    m_pty.CloseMaster();
    CloseSerialDevice(opened.handle);
    // The pty's number is free again once its master is closed, and a test beside this one may
    // already lock a new pty of that number: only a lock naming us would be ours, left behind.
    EXPECT_FALSE(fs::exists(m_lock) && ReadFile(m_lock) == LockText(::getpid()));
}

// Whatever kind of file it is, a lock that names no running PID and is not young is stale: one
// dated in the future, a symbolic link that points nowhere, a FIFO.
TEST_F(UucpLockTest, AStaleLockIsRemovedAndTheDeviceOpens) {
    const fs::path lock = m_lock;
    const auto text = [&lock](const std::string& text, long shift) {
        return [&lock, text, shift] {
            std::ofstream(lock) << text;
            const timespec when[2] = {{UTIME_OMIT, UTIME_OMIT}, {::time(nullptr) + shift, 0}};
            return ::utimensat(AT_FDCWD, lock.c_str(), when, 0) == 0;
        };
    };
    const struct {
        const char* name;
        std::function<bool()> plant;
    } cases[] = {
        {"dead pid", text(LockText(DeadPid()), -60)},
        {"no pid", text("garbage\n", -60)},
        {"empty", text("", -60)},
        {"no pid, from the future", text("garbage\n", 3600)},
        {"empty, from the future", text("", 3600)},
        {"dangling link",
         [&lock] {
             const timespec when[2] = {{UTIME_OMIT, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
             return ::symlink("/nonexistent/oskaren-lock", lock.c_str()) == 0 &&
                    ::utimensat(AT_FDCWD, lock.c_str(), when, AT_SYMLINK_NOFOLLOW) == 0;
         }},
        {"fifo",
         [&lock] {
             const timespec when[2] = {{UTIME_OMIT, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
             return ::mkfifo(lock.c_str(), 0644) == 0 &&
                    ::utimensat(AT_FDCWD, lock.c_str(), when, 0) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant());
        const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
        ASSERT_GE(opened.handle, 0) << static_cast<int>(opened.failure);
        EXPECT_EQ(ReadFile(m_lock), LockText(::getpid()));
        CloseSerialDevice(opened.handle);
    }
}

// Another program creates its lock and writes its PID a moment later: in between, the lock is
// theirs, not stale.
TEST_F(UucpLockTest, AFreshLockWithNoPidYetIsHonoured) {
    PlantLock("");
    const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
    EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
    EXPECT_EQ(opened.failure, OpenFailure::Busy);
    EXPECT_EQ(opened.holder.pid, 0);
    EXPECT_EQ(opened.lockFile, m_lock.string()) << "the refusal names what keeps us out";
    EXPECT_EQ(ReadFile(m_lock), "");
    CloseSerialDevice(opened.handle);
}

// A program ended by SIGTERM, SIGHUP or Ctrl+C leaves no lock behind and still ends by the
// signal; one that ignores the signal goes on, lock and all.
TEST_F(UucpLockTest, ASignalThatEndsTheProgramTakesItsLocksWithIt) {
    const struct {
        const char* name;
        int signal;
        bool ignored;
    } cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP ignored", SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::string slave = m_pty.SlavePath();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            if (c.ignored) {
                ::signal(c.signal, SIG_IGN);
            }
            OwnEndingSignals();
            const SerialOpenResult opened = OpenSerialDevice(slave);
            const char report = opened.handle >= 0 ? 1 : 0;
            (void)!::write(ready[1], &report, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char report = 0;
        const bool opened = ::read(ready[0], &report, 1) == 1 && report == 1;
        ::close(ready[0]);
        ASSERT_TRUE(opened);
        ASSERT_EQ(ReadFile(m_lock), LockText(child));

        ASSERT_EQ(::kill(child, c.signal), 0);
        if (c.ignored) {
            // Time for the signal to be delivered, were it not ignored; the child goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the child ended";
            EXPECT_EQ(ReadFile(m_lock), LockText(child));
            ASSERT_EQ(::kill(child, SIGTERM), 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.ignored ? SIGTERM : c.signal);
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_lock))) << "the lock stayed behind";
    }
}

}  // namespace
}  // namespace oskaren::platform
