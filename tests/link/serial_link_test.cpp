#include "link/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/protocol.h"
#include "platform/serial/ending_signals.h"
#include "tests/support/child_process.h"
#include "tests/support/patient_searches.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/stalled_searches.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren {
namespace {

using platform::OpenFailure;
using test::Bytes;

// COM1 and COM2 are pty pairs; no other port number names anything.
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ports.IsReady());
        std::string error;
        m_com1 = m_ports.Publish(1, &error);
        ASSERT_NE(m_com1, nullptr) << error;
        m_com2 = m_ports.Publish(2, &error);
        ASSERT_NE(m_com2, nullptr) << error;
        ASSERT_GE(m_com1->observer, 0);
        ASSERT_GE(m_com2->observer, 0);
        // An open link answers 1 to any open without touching the device, so one left open by an
        // earlier test would make later opens pass against the wrong pty.
        ASSERT_FALSE(Link().IsOpen());
    }
    // Runs before the fixture's members are destroyed, so the shared link lets go of its device
    // while the ptys still exist.
    void TearDown() override { Link().ClosePort(); }

    static SerialLink& Link() { return TheSerialLink(); }

    static int Write(const Bytes& bytes) { return Link().WriteBytes(bytes.data(), bytes.size()); }
    // The gateway on port sends bytes; returns once the link's device has them
    // queued.
    static void SendFrom(tools::VirtualComPort* port, const Bytes& bytes) {
        ASSERT_TRUE(test::WriteAll(port->pty.Master(), bytes));
        // ReadBytes does not wait, so without this pause a read right after the send could find
        // the queue still empty and fail by chance.
        ASSERT_GE(test::WaitForQueued(port->observer, bytes.size()), bytes.size());
    }
    static speed_t LineSpeed(tools::VirtualComPort* port) {
        // Zeroed so that a failed tcgetattr yields speed 0, which matches no expected rate, and
        // not a stray value.
        termios settings{};
        ::tcgetattr(port->observer, &settings);
        return ::cfgetospeed(&settings);
    }

    tools::VirtualComPorts m_ports;
    tools::VirtualComPort* m_com1 = nullptr;
    tools::VirtualComPort* m_com2 = nullptr;
};

TEST_F(SerialLinkTest, OpenReopenCloseFollowTheStateTable) {
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    EXPECT_TRUE(Link().IsOpen());

    // Open already: nothing is reopened or reconfigured, whatever is asked.
    EXPECT_EQ(Link().OpenPort(2, 115200), 1);
    // Port 0 names nothing and fails on a closed link; the 1 here shows that the open state is
    // judged before the port number.
    EXPECT_EQ(Link().OpenPort(0, 9600), 1);
    EXPECT_EQ(Write({0x11, 0x22, 0x33}), 1);
    EXPECT_EQ(test::ReadUpTo(m_com1->pty.Master(), 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_TRUE(test::ReadStray(m_com2->pty.Master()).empty());
    // The refused request for 115200 must not have reached the line either.
    EXPECT_EQ(LineSpeed(m_com1), static_cast<speed_t>(B9600));

    Link().ClosePort();
    EXPECT_FALSE(Link().IsOpen());
    // Closing twice is allowed and must change nothing.
    Link().ClosePort();
    EXPECT_FALSE(Link().IsOpen());

    ASSERT_EQ(Link().OpenPort(2, 9600), 1);
    EXPECT_EQ(Write({0x44}), 1);
    EXPECT_EQ(test::ReadUpTo(m_com2->pty.Master(), 1), (Bytes{0x44}));
    EXPECT_TRUE(test::ReadStray(m_com1->pty.Master()).empty());
    Link().ClosePort();

    // The device was released: someone else may have it now.
    const test::ChildOpenOutcome other = test::OpenInChild(m_com2->pty.SlavePath(), false);
    ASSERT_TRUE(other.ran);
    EXPECT_EQ(other.failure, OpenFailure::None);
}

// What a terminal program might leave on a port: nothing like the link's raw 9600 8N1.
termios OddSettings(int fd) {
    termios odd{};
    ::tcgetattr(fd, &odd);
    odd.c_iflag = ICRNL | IXON | IXOFF;
    odd.c_oflag = OPOST | ONLCR;
    odd.c_lflag = ICANON | ECHO | ISIG;
    // A pseudo-terminal keeps 8 bits without parity whatever it is asked.
    odd.c_cflag = (odd.c_cflag & ~(CSIZE | PARENB | CLOCAL)) | CS8 | CSTOPB | CREAD;
    odd.c_cc[VMIN] = 5;
    odd.c_cc[VTIME] = 9;
    ::cfsetispeed(&odd, B19200);
    ::cfsetospeed(&odd, B19200);
    return odd;
}

void ExpectSameLine(const termios& now, const termios& expected) {
    EXPECT_EQ(now.c_iflag, expected.c_iflag);
    EXPECT_EQ(now.c_oflag, expected.c_oflag);
    EXPECT_EQ(now.c_lflag, expected.c_lflag);
    EXPECT_EQ(now.c_cflag, expected.c_cflag);
    EXPECT_EQ(now.c_cc[VMIN], expected.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], expected.c_cc[VTIME]);
    EXPECT_EQ(::cfgetospeed(&now), ::cfgetospeed(&expected));
}

// Another program on the port (a terminal program, a getty) finds the line as it was before the
// link took it, however the link let go of it.
TEST_F(SerialLinkTest, EveryCloseGivesTheLineBackItsSettings) {
    const std::string device = m_com1->pty.SlavePath();
    const int observer = m_com1->observer;
    struct Case {
        const char* name;
        std::function<void()> openAndLetGo;
    };
    const Case cases[] = {
        {"ClosePort",
         [&] {
             ASSERT_EQ(Link().OpenDevice(device, 9600), 1);
             EXPECT_EQ(LineSpeed(m_com1), static_cast<speed_t>(B9600));
             Link().ClosePort();
         }},
        {"the link's end",
         [&] {
             SerialLink own;
             ASSERT_EQ(own.OpenDevice(device, 9600), 1);
             EXPECT_EQ(LineSpeed(m_com1), static_cast<speed_t>(B9600));
         }},
        {"a signal that ends the program",
         [&] {
             int ready[2];
             ASSERT_EQ(::pipe(ready), 0);
             const pid_t child = ::fork();
             if (child == 0) {
                 platform::OwnEndingSignals();
                 SerialLink own;
                 const char opened = own.OpenDevice(device, 9600) == 1 ? 'y' : 'n';
                 if (::write(ready[1], &opened, 1) != 1) {
                     ::_exit(1);
                 }
                 for (;;) {
                     ::pause();
                 }
             }
             ::close(ready[1]);
             char opened = 0;
             ASSERT_EQ(::read(ready[0], &opened, 1), 1);
             ::close(ready[0]);
             EXPECT_EQ(opened, 'y');
             EXPECT_EQ(LineSpeed(m_com1), static_cast<speed_t>(B9600));
             ::kill(child, SIGTERM);
             EXPECT_EQ(test::WaitForChild(child), -1) << "ended by the signal";
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const termios odd = OddSettings(observer);
        ASSERT_EQ(::tcsetattr(observer, TCSANOW, &odd), 0) << std::strerror(errno);
        termios before{};
        ASSERT_EQ(::tcgetattr(observer, &before), 0);
        row.openAndLetGo();
        termios after{};
        ASSERT_EQ(::tcgetattr(observer, &after), 0);
        ExpectSameLine(after, before);
    }
}

// A line that will not be set up is no link: the open fails in its own words, and the line keeps
// what it had. The kernel refuses tcsetattr to a process of an orphaned background group on its
// controlling terminal, a refusal that a test can bring about on a pseudo-terminal.
TEST_F(SerialLinkTest, ALineThatRefusesItsSettingsFailsTheOpen) {
    const std::string device = m_com1->pty.SlavePath();
    const termios odd = OddSettings(m_com1->observer);
    ASSERT_EQ(::tcsetattr(m_com1->observer, TCSANOW, &odd), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(m_com1->observer, &before), 0);
    int report[2];
    int go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t leader = ::fork();
    if (leader == 0) {
        // The session whose controlling terminal the device becomes.
        ::close(report[0]);
        const int terminal = ::setsid() < 0 ? -1 : ::open(device.c_str(), O_RDWR);
        if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
            ::_exit(test::CHILD_CANNOT_DROP);
        }
        const pid_t middle = ::fork();
        if (middle == 0) {
            // A group of its own whose one member's parent leaves the session: orphaned.
            ::setpgid(0, 0);
            if (::fork() == 0) {
                ::close(go[1]);
                // Not before its group's other member is gone: until then the group is not
                // orphaned, and the kernel would stop it with SIGTTOU instead of refusing.
                char ready = 0;
                if (::read(go[0], &ready, 1) != 1) {
                    ::_exit(1);
                }
                platform::SerialOpenResult failure;
                SerialLink own;
                const int result[3] = {own.OpenDevice(device, 9600, &failure),
                                       static_cast<int>(failure.failure), failure.error};
                ::_exit(::write(report[1], result, sizeof result) == sizeof result ? 0 : 1);
            }
            ::_exit(0);
        }
        // Only the grandchild keeps the report's write end, so that its end is the report's.
        ::close(report[1]);
        test::WaitForChild(middle);
        const char ready = 1;
        if (::write(go[1], &ready, 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    ::close(go[0]);
    ::close(go[1]);
    int result[3] = {0, 0, 0};
    pollfd done{report[0], POLLIN, 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(test::GENEROUS_WAIT);
    const ssize_t got = ::poll(&done, 1, static_cast<int>(limit.count())) == 1
                            ? ::read(report[0], result, sizeof result)
                            : 0;
    ::close(report[0]);
    ::kill(leader, SIGKILL);
    test::WaitForChild(leader);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof result)) << "the refusal could not be made";
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(result[1], static_cast<int>(OpenFailure::LineRefused));
    EXPECT_EQ(result[2], EIO);
    termios after{};
    ASSERT_EQ(::tcgetattr(m_com1->observer, &after), 0);
    ExpectSameLine(after, before);
    // The device is free again: no lock or descriptor was left behind.
    EXPECT_EQ(Link().OpenDevice(device, 9600), 1);
}

TEST_F(SerialLinkTest, AClosedLinkSendsReadsAndPurgesNothing) {
    // Sent while the link is closed, these five bytes wait in COM1's queue through both rounds.
    // They are the evidence that a closed link neither reads nor purges.
    SendFrom(m_com1, test::Pattern(5));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "never opened" : "after close");
        std::uint8_t buffer[8];
        // A filler that must come back untouched: a read on a closed link reports 0 and also
        // leaves the caller's buffer alone.
        std::fill(std::begin(buffer), std::end(buffer), 0x5A);
        EXPECT_EQ(Link().WriteBytes(test::Pattern(4).data(), 4), 0);
        EXPECT_EQ(Link().ReadBytes(buffer, sizeof buffer), 0u);
        EXPECT_EQ(Bytes(std::begin(buffer), std::end(buffer)), Bytes(8, 0x5A));
        Link().PurgeAll();
        Link().ClosePort();
        EXPECT_FALSE(Link().IsOpen());
        EXPECT_TRUE(test::ReadStray(m_com1->pty.Master()).empty());
        EXPECT_EQ(test::QueuedOn(m_com1->observer), 5u);  // not purged

        // Sets up the second round's state. It uses COM2 so that the bytes waiting on COM1 are not
        // disturbed by the open.
        ASSERT_EQ(Link().OpenPort(2, 9600), 1);
        Link().ClosePort();
    }
}

TEST_F(SerialLinkTest, APortNamingNothingFailsAndLeavesTheLinkClosed) {
    // A descriptor opened after an earlier close may reuse the link's old handle
    // number; a failed open followed by ClosePort must not close it.
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    Link().ClosePort();
    // The lowest free descriptor number is given out first, so this one is likely to get the
    // number the link has just released.
    const int bystander = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(bystander, 0);

    struct Case {
        const char* name;
        int portNumber;
    };
    const Case cases[] = {{"COM0", 0}, {"COM7", 7}, {"COM-1", -1}, {"COM1000", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SerialOpenResult failure;
        EXPECT_EQ(Link().OpenPort(c.portNumber, 9600, &failure), -1);
        EXPECT_FALSE(Link().IsOpen());
        EXPECT_EQ(failure.failure, OpenFailure::NoSuchDevice);
        // No path was found for the number, so there is none to report. Where a path is known, as
        // with a missing or busy device, it is filled in.
        EXPECT_TRUE(failure.device.empty());
        EXPECT_EQ(Write({0x01}), 0);
        Link().ClosePort();
        // F_GETFD fails on a closed descriptor, so this detects a ClosePort that closed a stale
        // handle number.
        EXPECT_NE(::fcntl(bystander, F_GETFD), -1);
    }
    EXPECT_TRUE(test::ReadStray(m_com1->pty.Master()).empty());
    ::close(bystander);
}

TEST_F(SerialLinkTest, ADevicePathOpensLikeItsComName) {
    const test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    const std::filesystem::path byId = dir.Path() / "usb-gateway-if00";
    // A link with a stable name pointing at COM2's slave, so that opening has to follow it to the
    // real terminal.
    std::filesystem::create_symlink(m_com2->pty.SlavePath(), byId);
    for (const std::string& device : {m_com1->pty.SlavePath(), byId.string()}) {
        SCOPED_TRACE(device);
        tools::VirtualComPort* port = device == byId.string() ? m_com2 : m_com1;
        ASSERT_EQ(Link().OpenDevice(device, 9600), 1);
        // Open already: nothing is reopened, whatever is asked.
        EXPECT_EQ(Link().OpenDevice("/dev/null", 115200), 1);
        EXPECT_EQ(Write({0x5A, 0xA5}), 1);
        EXPECT_EQ(test::ReadUpTo(port->pty.Master(), 2), (Bytes{0x5A, 0xA5}));
        EXPECT_EQ(LineSpeed(port), static_cast<speed_t>(B9600));
        Link().ClosePort();
    }
}

TEST_F(SerialLinkTest, ADevicePathThatWillNotOpenSaysWhy) {
    const test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    // The child keeps COM1 for the whole test, which lets the three kinds of failure stand in one
    // table.
    const test::ChildHoldingDevice holder(m_com1->pty.SlavePath());
    ASSERT_TRUE(holder.Holds());
    struct Case {
        const char* name;
        std::string device;
        OpenFailure failure;
    };
    const Case cases[] = {
        {"missing", (dir.Path() / "ttyUSB9").string(), OpenFailure::NoSuchDevice},
        {"held by another process", m_com1->pty.SlavePath(), OpenFailure::Busy},
        {"not a terminal", "/dev/null", OpenFailure::NotATerminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SerialOpenResult failure;
        EXPECT_EQ(Link().OpenDevice(c.device, 9600, &failure), -1);
        EXPECT_FALSE(Link().IsOpen());
        EXPECT_EQ(failure.failure, c.failure);
        // The path comes back exactly as it was given, even when nothing exists there.
        EXPECT_EQ(failure.device, c.device);
    }
}

TEST_F(SerialLinkTest, LinksOfTheirOwnHoldTheirOwnPortsAndReleaseThemWhenGone) {
    {
        SerialLink first;
        SerialLink second;
        ASSERT_EQ(first.OpenPort(1, 9600), 1);
        ASSERT_EQ(second.OpenDevice(m_com2->pty.SlavePath(), 9600), 1);
        EXPECT_FALSE(Link().IsOpen());
        const Bytes one{0x01};
        const Bytes two{0x02, 0x02};
        EXPECT_EQ(first.WriteBytes(one.data(), one.size()), 1);
        EXPECT_EQ(second.WriteBytes(two.data(), two.size()), 1);
        EXPECT_EQ(test::ReadUpTo(m_com1->pty.Master(), 1), one);
        EXPECT_EQ(test::ReadUpTo(m_com2->pty.Master(), 2), two);
    }
    for (tools::VirtualComPort* port : {m_com1, m_com2}) {
        const test::ChildOpenOutcome other = test::OpenInChild(port->pty.SlavePath(), false);
        ASSERT_TRUE(other.ran);
        EXPECT_EQ(other.failure, OpenFailure::None);
    }
}

TEST_F(SerialLinkTest, EveryByteValuePassesUnchangedBothWays) {
    // An earlier user left the line cooked: echo, line editing, flow control, CR
    // translation, signals and parity would each eat or change some of these
    // bytes.
    {
        const int earlier = ::open(m_com1->pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(earlier, 0);
        termios cooked{};
        ASSERT_EQ(::tcgetattr(earlier, &cooked), 0);
        cooked.c_iflag |= ICRNL | INLCR | IXON | IXOFF | ISTRIP | INPCK | PARMRK;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        // The character size is a field of several bits, so it is cleared before CS7 is set;
        // or-ing CS7 onto CS8 would leave CS8.
        cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB;
        ASSERT_EQ(::tcsetattr(earlier, TCSANOW, &cooked), 0);
        ::close(earlier);
    }
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    const Bytes all = test::AllByteValues();

    ASSERT_EQ(Write(all), 1);
    EXPECT_EQ(test::ReadUpTo(m_com1->pty.Master(), all.size()), all);

    SendFrom(m_com1, all);
    // One byte longer than what was sent, so a byte inserted by some translation would raise the
    // count past all.size() and not be cut off unseen.
    Bytes received(all.size() + 1, 0);
    ASSERT_EQ(Link().ReadBytes(received.data(), received.size()), all.size());
    received.pop_back();
    EXPECT_EQ(received, all);
    // Nothing was echoed back to the gateway.
    EXPECT_TRUE(test::ReadStray(m_com1->pty.Master()).empty());
}

TEST_F(SerialLinkTest, ReadBytesTakesAtMostWhatIsQueuedAndNeverWaits) {
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    struct Case {
        const char* name;
        std::size_t queued;
        std::size_t maxCount;
        std::size_t taken;
    };
    const Case cases[] = {
        {"5 queued, room for 20", 5, 20, 5},
        {"nothing queued", 0, 20, 0},
        {"50 queued, room for 20", 50, 20, 20},
        {"room for none", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the third case 50 bytes are queued and 20 taken; the second read must then return the
        // other 30, in order. That read also empties the queue for the next case.
        const Bytes sent = test::Pattern(c.queued);
        SendFrom(m_com1, sent);
        Bytes buffer(64, 0xEE);
        ASSERT_EQ(Link().ReadBytes(buffer.data(), c.maxCount), c.taken);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.taken),
                  Bytes(sent.begin(), sent.begin() + c.taken));
        EXPECT_EQ(buffer[c.taken], 0xEE);  // nothing beyond what was taken

        // The rest stayed queued for the next read.
        const std::size_t rest = c.queued - c.taken;
        ASSERT_EQ(Link().ReadBytes(buffer.data(), buffer.size()), rest);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + rest),
                  Bytes(sent.begin() + c.taken, sent.end()));
    }
}

TEST_F(SerialLinkTest, PurgeAllDiscardsWhatHasArrived) {
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    // The wait inside SendFrom matters here: bytes still on their way during the purge could
    // arrive after it and be read as new.
    SendFrom(m_com1, test::Pattern(30));
    Link().PurgeAll();
    std::uint8_t buffer[40];
    EXPECT_EQ(Link().ReadBytes(buffer, sizeof buffer), 0u);
    EXPECT_EQ(test::QueuedOn(m_com1->observer), 0u);

    // Bytes that come after the purge are read as usual.
    SendFrom(m_com1, {0xAA});
    EXPECT_EQ(Link().ReadBytes(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], 0xAA);
}

TEST_F(SerialLinkTest, APortHeldByAnotherProcessIsBusy) {
    {
        // Both run as root here; the lock keeps even root out.
        test::ChildHoldingDevice holder(m_com1->pty.SlavePath());
        ASSERT_TRUE(holder.Holds());
        platform::SerialOpenResult failure;
        EXPECT_EQ(Link().OpenPort(1, 9600, &failure), -1);
        EXPECT_FALSE(Link().IsOpen());
        EXPECT_EQ(failure.failure, OpenFailure::Busy);
        EXPECT_EQ(failure.device, m_com1->pty.SlavePath());
    }
    // Succeeds only once the holder's scope has ended and its child no longer keeps the port; the
    // failed attempt must have left nothing behind.
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    // The open's search for other holders runs on a thread; a fork while it allocates leaves the
    // child a heap whose lock nobody will release, so the search ends first.
    ASSERT_EQ(Link().ConfirmOpen(), 1);
    const test::ChildOpenOutcome other = test::OpenInChild(m_com1->pty.SlavePath(), false);
    ASSERT_TRUE(other.ran);
    EXPECT_EQ(other.failure, OpenFailure::Busy);
    EXPECT_TRUE(Link().IsOpen());
}

// A program that opened the port without any lock does not stop the open; its search, own or
// shared, names it when the open is confirmed, unless it has not finished by its limit.
TEST_F(SerialLinkTest, AProgramHoldingThePortWithoutALockIsNamedWhenTheOpenIsConfirmed) {
    const std::string device = m_com1->pty.SlavePath();
    test::HoldingChild terminal([&device](const test::HoldingChild::Hold& hold) {
        hold(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) >= 0);
    });
    ASSERT_TRUE(terminal.Holds());
    // Built once and handed to the link in the second round, in place of the search the open would
    // otherwise start itself.
    const auto shared = std::make_shared<const platform::HolderSearch>(
        std::vector<std::string>{device}, platform::HolderScope::FirstOfEach,
        std::chrono::milliseconds(HOLDER_SEARCH_LIMIT_MS));
    shared->Holders(device);  // finished, so that only the path through the link is tested
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own search" : "shared search");
        const test::PatientSearches patient;
        // The open succeeds despite the other holder, and only ConfirmOpen turns it down. That
        // refusal also closes the link, without which the second round's open would return 1 and
        // reopen nothing.
        ASSERT_EQ(Link().OpenDevice(device, 9600, nullptr, own ? nullptr : shared), 1);
        EXPECT_TRUE(Link().IsOpen());
        platform::SerialOpenResult failure;
        EXPECT_EQ(Link().ConfirmOpen(&failure), -1);
        EXPECT_FALSE(Link().IsOpen());
        EXPECT_EQ(failure.failure, OpenFailure::Busy);
        EXPECT_EQ(failure.device, device);
        EXPECT_EQ(failure.holder.pid, terminal.Pid());
        // The child is a fork of this test, so it runs under the same program name; the pid tells
        // the two apart.
        EXPECT_EQ(failure.holder.program, platform::ProgramName(::getpid()));
        EXPECT_EQ(Link().ConfirmOpen(), 1);  // nothing left to judge
    }

    // The child still has the port open, so the same confirmation that failed above now succeeds
    // only because its search does not finish. An unfinished search counts as no objection.
    const test::StalledSearches stalled;
    ASSERT_EQ(Link().OpenDevice(device, 9600), 1);
    EXPECT_EQ(Link().ConfirmOpen(), 1);
    EXPECT_TRUE(Link().IsOpen());
}

// Another copy of a tool that kept the port with flock alone is named too, by the search.
TEST_F(SerialLinkTest, AProgramHoldingOnlyTheFlockIsNamed) {
    const std::string device = m_com1->pty.SlavePath();
    test::HoldingChild locker([&device](const test::HoldingChild::Hold& hold) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        hold(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    });
    ASSERT_TRUE(locker.Holds());
    const test::PatientSearches patient;
    platform::SerialOpenResult failure;
    // Here the open itself fails, unlike with a holder that took no lock, and the result already
    // carries the holder's pid.
    EXPECT_EQ(Link().OpenDevice(device, 9600, &failure), -1);
    EXPECT_FALSE(Link().IsOpen());
    EXPECT_EQ(failure.failure, OpenFailure::Busy);
    EXPECT_EQ(failure.holder.pid, locker.Pid());
}

TEST_F(SerialLinkTest, AVanishedDeviceKeepsTheLinkOpenUntilClosePort) {
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    SendFrom(m_com1, test::Pattern(5));
    std::uint8_t buffer[20] = {};
    ASSERT_EQ(Link().ReadBytes(buffer, 2), 2u);

    m_com1->pty.CloseMaster();  // unplugged in the middle of a reply
    std::size_t late = 0;
    for (int i = 0; i < 3; ++i) {
        late += Link().ReadBytes(buffer, sizeof buffer);
    }
    // Five bytes were sent and two read, so at most three remain. Whether they outlive the hangup
    // is left open, hence an upper bound and not an exact count.
    EXPECT_LE(late, 3u);
    EXPECT_EQ(Link().ReadBytes(buffer, sizeof buffer), 0u);
    const Bytes request = test::Pattern(40);
    EXPECT_EQ(Write(request), 0);
    Link().PurgeAll();
    EXPECT_TRUE(Link().IsOpen());
    // The 1 means only that the link is still open. The failed write and the silence on COM2 show
    // that it did not move to the other port.
    EXPECT_EQ(Link().OpenPort(2, 9600), 1);  // still the vanished one
    EXPECT_EQ(Write(request), 0);
    EXPECT_TRUE(test::ReadStray(m_com2->pty.Master()).empty());

    Link().ClosePort();
    EXPECT_FALSE(Link().IsOpen());
    // Only after ClosePort does an open reach for a device again, and the same request that failed
    // before now goes through.
    ASSERT_EQ(Link().OpenPort(2, 9600), 1);
    EXPECT_EQ(Write(request), 1);
}

TEST_F(SerialLinkTest, AStalledWriteFailsWithoutClosingTheLink) {
    ASSERT_EQ(Link().OpenPort(1, 9600), 1);
    // Far beyond what the line buffers while the gateway reads nothing.
    const Bytes flood = test::Pattern(1024 * 1024, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Write(flood), 0);
    // The lower bound shows that the write kept trying for the whole stall limit and did not give
    // up as soon as the line's buffer was full. No upper bound is set, since a loaded machine may
    // take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(WRITE_STALL_LIMIT_MS));
    // A stall is reported as a failed write alone; closing the port stays the caller's decision.
    EXPECT_TRUE(Link().IsOpen());
}

}  // namespace
}  // namespace oskaren
