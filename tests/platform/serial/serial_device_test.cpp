#include "platform/serial/serial_device.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <cstring>

#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/sleep.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

using test::Bytes;

// A stall limit as a caller would choose one; and one no healthy write comes near.
constexpr std::uint32_t STALL_LIMIT_MS = 300;
constexpr std::uint32_t GENEROUS_STALL_LIMIT_MS = 10000;

// One pty pair with the slave opened through the code under test.
class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = PseudoTerminal::Open(&error);
        ASSERT_TRUE(m_pty.IsOpen()) << error;
    }
    // Also runs when the slave was never opened or is closed already, which works because closing
    // INVALID_SERIAL_HANDLE does nothing.
    void TearDown() override { CloseSerialDevice(m_handle); }

    void OpenSlave() {
        const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
        ASSERT_EQ(opened.failure, OpenFailure::None) << std::strerror(opened.error);
        ASSERT_GE(opened.handle, 0);
        m_handle = opened.handle;
    }
    void CloseSlave() {
        CloseSerialDevice(m_handle);
        // Forgetting the number keeps TearDown from closing it again, when it might already belong
        // to another descriptor.
        m_handle = INVALID_SERIAL_HANDLE;
    }
    // Bytes sent by the gateway side, waited for until the slave has them queued.
    void SendFromGateway(const Bytes& bytes) {
        ASSERT_TRUE(test::WriteAll(m_pty.Master(), bytes));
        // The kernel passes bytes from master to slave asynchronously, so a finished write does
        // not mean they can be read yet. Without this wait the exact counts in the tests would
        // depend on timing.
        ASSERT_GE(test::WaitForQueued(m_handle, bytes.size()), bytes.size());
    }

    PseudoTerminal m_pty;
    SerialHandle m_handle = INVALID_SERIAL_HANDLE;
};

TEST_F(SerialDeviceTest, OpensAPtySlaveAndDoesNotLeakItIntoChildren) {
    OpenSlave();
    // Close-on-exec is a descriptor flag and O_NONBLOCK a file status flag, hence the two
    // different queries.
    EXPECT_NE(::fcntl(m_handle, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(m_handle, F_GETFL) & O_NONBLOCK, 0);
}

// A regular file can be opened like any other, so its refusal has to come from a check that it is
// a terminal, reported as ENOTTY. A folder already fails in the open for writing, with EISDIR, and
// falls under Other. In each case the result still names the path that was asked for.
TEST(SerialDeviceOpenFailures, ClassifiesWhatIsNoSerialDevice) {
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    const std::string regular = dir.Path() / "regular";
    std::ofstream(regular) << "not a tty";
    const std::string fifo = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        OpenFailure failure;
        int error;
    };
    const Case cases[] = {
        {"missing node", dir.Path() / "ttyUSB9", OpenFailure::NoSuchDevice, ENOENT},
        {"missing folder", dir.Path() / "gone" / "ttyACM0", OpenFailure::NoSuchDevice, ENOENT},
        {"regular file", regular, OpenFailure::NotATerminal, ENOTTY},
        // A pipe would raise SIGPIPE on a write; it must never get through.
        {"fifo", fifo, OpenFailure::NotATerminal, ENOTTY},
        {"folder", dir.Path(), OpenFailure::Other, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SerialOpenResult opened = OpenSerialDevice(c.path);
        EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
        EXPECT_EQ(opened.failure, c.failure);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.device, c.path);
    }
}

// The lock must hold between two opens in one process. A classic fcntl record lock would not do,
// since it belongs to the process and never conflicts with itself.
TEST_F(SerialDeviceTest, ASecondOpenerIsBusyEvenInTheSameProcess) {
    OpenSlave();
    const SerialOpenResult second = OpenSerialDevice(m_pty.SlavePath());
    EXPECT_EQ(second.handle, INVALID_SERIAL_HANDLE);
    EXPECT_EQ(second.failure, OpenFailure::Busy);
    CloseSerialDevice(second.handle);  // must not touch the holder's descriptor
    EXPECT_NE(::fcntl(m_handle, F_GETFD), -1);

    CloseSlave();
    OpenSlave();  // the lock went with the close
}

TEST_F(SerialDeviceTest, ADeviceHeldByAnotherProcessIsBusy) {
    {
        // The holder lives only in this block: it has to be gone before OpenSlave below, which
        // expects the device to be free.
        test::ChildHoldingDevice holder(m_pty.SlavePath());
        ASSERT_TRUE(holder.Holds());
        const SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath());
        EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
        EXPECT_EQ(opened.failure, OpenFailure::Busy);
    }
    OpenSlave();
    // And the other way round: the child, root or not, cannot take it from us.
    const test::ChildOpenOutcome child = test::OpenInChild(m_pty.SlavePath(), false);
    ASSERT_TRUE(child.ran);
    EXPECT_EQ(child.failure, OpenFailure::Busy);
}

// Opens path as the unprivileged user in a child, as another program would: 0 when it opened,
// 16 when the device was busy, 1 on any other refusal.
int PlainOpenAsNobody(const std::string& path) {
    // The descriptor is not closed by hand; it goes when the child ends, so the probe leaves
    // nothing open behind it.
    return test::RunInChild([&path] {
        if (!test::DropToNobody()) {
            return test::CHILD_CANNOT_DROP;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd >= 0 ? 0 : (errno == EBUSY ? 16 : 1);
    });
}

// TIOCEXCL on a pty outlives the program that set it for as long as the master is open, so a
// pty must not get it: a program that opens the node without looking gets in, and ours sees
// it. Root is never kept out by the flag, so the opener here is unprivileged.
TEST_F(SerialDeviceTest, APtyIsNeverMarkedExclusive) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to lend the pty to an unprivileged user";
    }
    // Lets the unprivileged opener past the file mode. Otherwise a refusal for lack of permission
    // (1) would hide whether the device was marked exclusive (16).
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), 0666), 0);
    OpenSlave();
    const int whileHeld = PlainOpenAsNobody(m_pty.SlavePath());
    if (whileHeld == test::CHILD_CANNOT_DROP) {
        GTEST_SKIP() << "cannot switch to uid " << test::NOBODY_ID << " here";
    }
    EXPECT_EQ(whileHeld, 0);
}

struct EndingCase {
    const char* name;
    bool hangUp;  // the line is hung up before the program goes
};
// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const EndingCase& row, std::ostream* os) {
    *os << row.name;
}

class ProgramEndingTest : public SerialDeviceTest,
                          public ::testing::WithParamInterface<EndingCase> {};

// Whatever way a program with the pty goes, the next one gets it at once.
TEST_P(ProgramEndingTest, LeavesThePtyFreeForTheNextProgram) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to lend the pty to an unprivileged user";
    }
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), 0666), 0);
    const std::string path = m_pty.SlavePath();
    const bool hangUp = GetParam().hangUp;
    {
        // The child opens the device as the unprivileged user, reports through hold, and stays
        // there until the parent lets it go. What follows the hold call is therefore its ending: a
        // close on a line already hung up, or no close at all.
        test::HoldingChild program([&path, hangUp](const test::HoldingChild::Hold& hold) {
            if (!test::DropToNobody()) {
                hold(false);
                return;
            }
            const SerialOpenResult opened = OpenSerialDevice(path);
            hold(opened.handle >= 0);
            if (hangUp) {
                CloseSerialDevice(opened.handle);  // after the hang-up: nothing can be undone
            }
            // Without hangUp: ends like a killed program, closing nothing itself.
        });
        ASSERT_TRUE(program.Holds());
        if (hangUp) {
            const int line = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(line, 0);
            // The hang-up cuts off every descriptor open on the line, the child's included, so its
            // later close can no longer change anything on the terminal. Linux allows this call
            // only to a privileged process.
            EXPECT_EQ(::ioctl(line, TIOCVHANGUP), 0);
            ::close(line);
        }
    }
    // Two openers are tried because two things could be left behind: a plain open would meet an
    // exclusive mark, and OpenSerialDevice would also meet a lock. Neither runs as root, which the
    // mark does not stop.
    EXPECT_EQ(PlainOpenAsNobody(path), 0);
    const test::ChildOpenOutcome next = test::OpenInChild(path, true);
    ASSERT_TRUE(next.ran);
    EXPECT_EQ(next.failure, OpenFailure::None) << std::strerror(next.error);
}

// The last argument makes the test names, such as LeavesThePtyFreeForTheNextProgram/AfterAHangUp.
// They must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, ProgramEndingTest,
                         ::testing::Values(EndingCase{"WithoutClosing", false},
                                           EndingCase{"AfterAHangUp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Linux gives Unix 98 pty slaves the majors 136 to 143, so the first two rows are the two ends of
// that range. /dev/ptmx, 5:2, is the way to the master side and does not count. Only numbers are
// passed, so none of these nodes has to exist.
TEST(SerialDeviceKinds, OnlyPtySlavesCountAsPseudoTerminals) {
    struct Case {
        const char* name;
        dev_t device;
        bool isPty;
    };
    const Case cases[] = {
        {"/dev/pts/0", makedev(136, 0), true},
        {"last of the pty slave majors", makedev(143, 255), true},
        {"/dev/ptmx", makedev(5, 2), false},
        {"/dev/ttyS0", makedev(4, 64), false},
        {"/dev/ttyUSB0", makedev(188, 0), false},
        {"/dev/ttyACM0", makedev(166, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPseudoTerminalSlave(c.device), c.isPty) << c.name;
    }
}

TEST_F(SerialDeviceTest, RefusedPermissionIsAccessDenied) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to make a pty that another user may not open";
    }
    ASSERT_EQ(::chown(m_pty.SlavePath().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(m_pty.SlavePath().c_str(), 0600), 0);
    // The opener must not be root, because root passes the 0600 mode and would get in.
    const test::ChildOpenOutcome child = test::OpenInChild(m_pty.SlavePath(), true);
    if (!child.ran) {
        GTEST_SKIP() << "cannot switch to uid " << test::NOBODY_ID << " here";
    }
    EXPECT_EQ(child.failure, OpenFailure::AccessDenied);
    EXPECT_EQ(child.error, EACCES);
}

// Terminal settings belong to the line and not to a descriptor, and the open master keeps the line
// alive. What is set here is thus still in force after the close, when OpenSlave comes.
TEST_F(SerialDeviceTest, ConfigureResetsWhatAnEarlierUserLeft) {
    {
        const int earlier = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(earlier, 0);
        termios odd{};
        ASSERT_EQ(::tcgetattr(earlier, &odd), 0);
        odd.c_iflag |= ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | PARMRK;
        odd.c_oflag |= OPOST | ONLCR | OCRNL;
        odd.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        // CSIZE is a field of several bits, so it is cleared before a size is put in; the check
        // below compares the whole field for the same reason.
        odd.c_cflag = (odd.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
        odd.c_cflag &= ~CLOCAL;
        odd.c_cc[VMIN] = 5;
        odd.c_cc[VTIME] = 9;
        ASSERT_EQ(::tcsetattr(earlier, TCSANOW, &odd), 0);
        ::close(earlier);
    }
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);

    termios now{};
    // tcsetattr reports success as soon as one of the requested changes was made, so only reading
    // the settings back shows that all of them took hold.
    ASSERT_EQ(::tcgetattr(m_handle, &now), 0);
    EXPECT_EQ(now.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | PARMRK), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(now.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(now.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN and VTIME both 0, a read returns at once with whatever is queued, which may be
    // nothing.
    EXPECT_EQ(now.c_cc[VMIN], 0);
    EXPECT_EQ(now.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetospeed(&now), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&now), static_cast<speed_t>(B9600));
}

TEST_F(SerialDeviceTest, BaudRatesMapToLineSpeeds) {
    OpenSlave();
    struct Case {
        const char* name;
        std::uint32_t baud;
        speed_t expected;
    };
    // The line starts at 19200 each time; a rate with no speed leaves it there.
    const Case cases[] = {
        {"9600", 9600, B9600},
        {"1200", 1200, B1200},
        {"115200", 115200, B115200},
        {"921600", 921600, B921600},
        {"unknown 12345", 12345, B19200},
        {"zero", 0, B19200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios settings{};
        ASSERT_EQ(::tcgetattr(m_handle, &settings), 0);
        ::cfsetispeed(&settings, B19200);
        ::cfsetospeed(&settings, B19200);
        // Without this reset a row would inherit the speed of the one before it: 12345 would be
        // found at 921600 instead of 19200.
        ASSERT_EQ(::tcsetattr(m_handle, TCSANOW, &settings), 0);

        ConfigureSerialLine(m_handle, c.baud);
        ASSERT_EQ(::tcgetattr(m_handle, &settings), 0);
        EXPECT_EQ(::cfgetospeed(&settings), c.expected);
        EXPECT_EQ(::cfgetispeed(&settings), c.expected);
    }
}

TEST_F(SerialDeviceTest, ReadsTakeWhatIsThereAndNeverWait) {
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(QueuedInputBytes(m_handle), 0u);
    EXPECT_EQ(ReadSerial(m_handle, buffer, sizeof buffer), 0u);  // nothing there: no wait

    const Bytes sent = test::Pattern(10);
    SendFromGateway(sent);
    EXPECT_EQ(QueuedInputBytes(m_handle), 10u);
    // A read shorter than the queue leaves the rest in place and in order: 4 of the 10 bytes go
    // now, 6 stay queued, and the next read gets those 6 though it offers room for 64.
    ASSERT_EQ(ReadSerial(m_handle, buffer, 4), 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(sent.begin(), sent.begin() + 4));
    EXPECT_EQ(QueuedInputBytes(m_handle), 6u);
    ASSERT_EQ(ReadSerial(m_handle, buffer, sizeof buffer), 6u);
    EXPECT_EQ(Bytes(buffer, buffer + 6), Bytes(sent.begin() + 4, sent.end()));
    EXPECT_EQ(ReadSerial(m_handle, buffer, 0), 0u);
}

TEST_F(SerialDeviceTest, PurgeDiscardsBothDirections) {
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);
    SendFromGateway(test::Pattern(30));
    // All 30 bytes are queued by now, so none can arrive after the purge and spoil the zero
    // counts.
    PurgeSerial(m_handle);
    EXPECT_EQ(QueuedInputBytes(m_handle), 0u);
    std::uint8_t buffer[64];
    EXPECT_EQ(ReadSerial(m_handle, buffer, sizeof buffer), 0u);
}

TEST_F(SerialDeviceTest, WritesEveryByteEvenWhenTheDriverTakesThemInParts) {
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);
    // Far more than the pty buffers hold, so the write must wait for room and resume.
    const Bytes sent = test::Pattern(256 * 1024, 0);
    Bytes received;
    // The reader has to run beside the write: with nobody emptying the master, the 262144 bytes
    // would never fit and the write would stall.
    std::thread gateway([&] { received = test::ReadUpTo(m_pty.Master(), sent.size()); });
    const std::size_t written =
        WriteSerial(m_handle, sent.data(), sent.size(), GENEROUS_STALL_LIMIT_MS);
    // The thread fills received, so it may be looked at only after the join.
    gateway.join();
    EXPECT_EQ(written, sent.size());
    EXPECT_TRUE(received == sent);
}

TEST_F(SerialDeviceTest, AStalledWriteGivesUpAfterTheStallLimit) {
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);
    const Bytes sent = test::Pattern(1024 * 1024, 0);  // the gateway side never reads
    const auto start = std::chrono::steady_clock::now();
    const std::size_t written = WriteSerial(m_handle, sent.data(), sent.size(), STALL_LIMIT_MS);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The buffers take a first part before the line stalls, so the count lies above zero and below
    // the full 1048576 bytes. The time has only a lower bound, since a busy machine may take
    // longer than the limit.
    EXPECT_LT(written, sent.size());
    EXPECT_GT(written, 0u);
    EXPECT_GE(waited, std::chrono::milliseconds(STALL_LIMIT_MS));
}

TEST_F(SerialDeviceTest, AVanishedDeviceGivesNothingAndNeverHangs) {
    OpenSlave();
    ConfigureSerialLine(m_handle, 9600);
    SendFromGateway(test::Pattern(5));
    std::uint8_t buffer[8] = {};
    ASSERT_EQ(ReadSerial(m_handle, buffer, 2), 2u);

    // Of the 5 bytes sent, 2 have been read and 3 may still be queued. Closing the master may or
    // may not discard them, so the three reads together may give 0 to 3 bytes, and a further read
    // must give none.
    m_pty.CloseMaster();  // the adapter is pulled mid-reply
    std::size_t late = 0;
    for (int i = 0; i < 3; ++i) {
        late += ReadSerial(m_handle, buffer, sizeof buffer);
    }
    EXPECT_LE(late, 3u);  // at most the rest of the reply, then nothing
    EXPECT_EQ(ReadSerial(m_handle, buffer, sizeof buffer), 0u);
    EXPECT_EQ(QueuedInputBytes(m_handle), 0u);
    const Bytes request = test::Pattern(40);
    EXPECT_EQ(WriteSerial(m_handle, request.data(), request.size(), STALL_LIMIT_MS), 0u);
    // Neither call returns anything to check; the point is that they come back on a dead line and
    // leave a handle that can still be closed.
    PurgeSerial(m_handle);
    ConfigureSerialLine(m_handle, 9600);
    CloseSlave();
}

// Output still queued at the close goes out before the old settings return, for no longer than
// the bytes take at the line's speed and a margin, and never past the cap.
TEST(SerialDeviceClose, WaitsForQueuedOutputAsLongAsItTakesToSendAtMostTheCap) {
    const struct {
        std::size_t queued;
        std::uint32_t baud;
        std::uint32_t limitMs;
    } cases[] = {
        {0, 9600, 0},
        {40, 9600, 42 + CLOSE_DRAIN_MARGIN_MS},  // a request: 400 bits
        {1, 115200, 1 + CLOSE_DRAIN_MARGIN_MS},  // rounded up to the millisecond
        {4096, 9600, CLOSE_DRAIN_CAP_MS},
        {40, 50, CLOSE_DRAIN_CAP_MS},
        {40, 0, CLOSE_DRAIN_CAP_MS},  // a speed not known
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrainLimitMs(c.queued, c.baud), c.limitMs) << c.queued << " at " << c.baud;
    }
}

// The gateway side takes nothing, so output stalls: the close still ends, and the line has the
// settings it was found with.
TEST_F(SerialDeviceTest, AStalledLineIsClosedAndGivenBackItsSettings) {
    const int earlier = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(earlier, 0);
    termios found{};
    ASSERT_EQ(::tcgetattr(earlier, &found), 0);
    ::cfsetospeed(&found, B2400);
    ::cfsetispeed(&found, B2400);
    ASSERT_EQ(::tcsetattr(earlier, TCSANOW, &found), 0);
    OpenSlave();
    ASSERT_TRUE(ConfigureSerialLine(m_handle, 9600));
    const Bytes sent = test::Pattern(1024 * 1024, 0);
    ASSERT_LT(WriteSerial(m_handle, sent.data(), sent.size(), 0), sent.size());
    CloseSlave();
    termios after{};
    ASSERT_EQ(::tcgetattr(earlier, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B2400));
    ::close(earlier);
}

TEST(SerialDeviceClose, AnInvalidHandleIsIgnored) {
    CloseSerialDevice(INVALID_SERIAL_HANDLE);
    EXPECT_EQ(QueuedInputBytes(INVALID_SERIAL_HANDLE), 0u);
    std::uint8_t byte = 0;
    EXPECT_EQ(ReadSerial(INVALID_SERIAL_HANDLE, &byte, 1), 0u);
    EXPECT_EQ(WriteSerial(INVALID_SERIAL_HANDLE, &byte, 1, STALL_LIMIT_MS), 0u);
}

TEST(SleepSeam, ReplacementSeesTheWaitsAndEmptyRestoresTheRealSleep) {
    std::vector<std::uint32_t> waits;
    // Setting a function hands back the one it replaces, and an empty one stands for the real
    // sleep.
    const SleepFunction before =
        SetSleepFunction([&waits](std::uint32_t ms) { waits.push_back(ms); });
    EXPECT_FALSE(before);  // the real sleep is in place at start
    Sleep(50);
    Sleep(500);
    EXPECT_EQ(waits, (std::vector<std::uint32_t>{50, 500}));

    // The recorder refers to the local waits, so it has to be out of place before this test
    // returns, or a later Sleep would write to a vector that is gone.
    const SleepFunction recorder = SetSleepFunction({});
    ASSERT_TRUE(recorder);
    recorder(7);
    EXPECT_EQ(waits.back(), 7u);

    const auto start = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // The three entries are 50, 500 and the 7 from calling the recorder directly; the real
    // Sleep(30) added none.
    EXPECT_EQ(waits.size(), 3u);
}

}  // namespace
}  // namespace oskaren::platform
