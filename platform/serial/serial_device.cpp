#include "platform/serial/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/serial/uucp_lock.h"

namespace oskaren::platform {

namespace {

OpenFailure ClassifyOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return OpenFailure::NoSuchDevice;
        case EBUSY:
        case EWOULDBLOCK:
            return OpenFailure::Busy;
        case EACCES:
        case EPERM:
            return OpenFailure::AccessDenied;
        case ENOTTY:
            return OpenFailure::NotATerminal;
        case EMFILE:
        case ENFILE:
            return OpenFailure::NoDescriptors;
        default:
            return OpenFailure::Other;
    }
}

SerialOpenResult Failed(SerialOpenResult result, int error) {
    result.handle = INVALID_SERIAL_HANDLE;
    result.failure = ClassifyOpenError(error);
    result.error = error;
    return result;
}

// Gives back the lock file if this open made it, and gathers what the user needs to hear.
SerialOpenResult FailedOpen(SerialOpenResult result, int error, bool madeLock) {
    if (madeLock) {
        ReleaseUucpLock(result.device);
    }
    result = Failed(std::move(result), error);
    if (result.failure == OpenFailure::AccessDenied) {
        result.group = DeviceGroupOf(result.device);
    }
    return result;
}

// What each open line had before the open, so that its close, or a signal that ends the process,
// leaves it as it was found: another program (a terminal program, a getty) would otherwise find
// it raw at 9600. A slot's settings are written before its descriptor is published, so a signal
// handler that walks the table sees whole settings or none.
struct SavedLine {
    std::atomic<int> fd{-1};
    termios settings{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");
constexpr std::size_t SAVED_LINES_MAX = 256;
SavedLine g_savedLines[SAVED_LINES_MAX];
// Claimed while a slot's settings are written; the handler passes over a claimed slot.
constexpr int SLOT_CLAIMED = -2;

void SaveLine(int fd, const termios& settings) {
    // A slot that names fd already is stale (its descriptor was closed some other way, since the
    // open just got the number), and is taken over before a free one.
    for (const int wanted : {fd, -1}) {
        for (SavedLine& slot : g_savedLines) {
            int expected = wanted;
            if (slot.fd.compare_exchange_strong(expected, SLOT_CLAIMED,
                                                std::memory_order_acquire)) {
                slot.settings = settings;
                slot.fd.store(fd, std::memory_order_release);
                return;
            }
        }
    }
    // More lines open than slots: this one is left as the tool sets it.
}

void RestoreLine(int fd) {
    for (SavedLine& slot : g_savedLines) {
        int expected = fd;
        if (slot.fd.compare_exchange_strong(expected, SLOT_CLAIMED, std::memory_order_acquire)) {
            ::tcsetattr(fd, TCSANOW, &slot.settings);
            slot.fd.store(-1, std::memory_order_release);
            return;
        }
    }
}

// The settings that make the line raw 8N1 at speed: what ConfigureSerialLine asks and checks.
bool IsRaw8N1(const termios& settings) {
    constexpr tcflag_t INPUT_PROCESSING =
        IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
    constexpr tcflag_t LOCAL_PROCESSING = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
    return (settings.c_iflag & INPUT_PROCESSING) == 0 && (settings.c_oflag & OPOST) == 0 &&
           (settings.c_lflag & LOCAL_PROCESSING) == 0 &&
           (settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CREAD | CLOCAL)) ==
               (CS8 | CREAD | CLOCAL) &&
           settings.c_cc[VMIN] == 0 && settings.c_cc[VTIME] == 0;
}

// As ls shows an owner: the name, else the number.
std::string UserName(uid_t uid) {
    if (uid == static_cast<uid_t>(-1)) {
        return {};
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.pw_name;
    }
    return "uid " + std::to_string(uid);
}

// The rates a line is set to by number. 0 is deliberately absent: B0 would hang up the line
// instead of setting a rate.
struct Rate {
    std::uint32_t baud;
    speed_t speed;
};
constexpr Rate RATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool ToSpeed(std::uint32_t baudRate, speed_t* speed) {
    for (const Rate& rate : RATES) {
        if (rate.baud == baudRate) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

// The rate the line sends at now; 0 where it cannot be told.
std::uint32_t SendingRate(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return 0;
    }
    const speed_t speed = ::cfgetospeed(&settings);
    for (const Rate& rate : RATES) {
        if (rate.speed == speed) {
            return rate.baud;
        }
    }
    return 0;
}

std::size_t QueuedOutputBytes(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued < 0) {
        return 0;
    }
    return static_cast<std::size_t>(queued);
}

// Lets what is still queued go out at the speed it was written for before the line's old
// settings return. Bounded, unlike tcdrain: a line held back by flow control or a stalled
// driver must not keep the close waiting.
void DrainOutput(int fd) {
    const std::size_t queued = QueuedOutputBytes(fd);
    if (queued == 0) {
        return;
    }
    constexpr int POLL_MS = 2;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(DrainLimitMs(queued, SendingRate(fd)));
    while (QueuedOutputBytes(fd) > 0 && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, POLL_MS);
    }
}

}  // namespace

SerialOpenResult HeldOpenResult(const std::string& device, PortHolder holder) {
    SerialOpenResult result;
    result.device = device;
    result = Failed(std::move(result), EBUSY);
    result.holder = std::move(holder);
    return result;
}

SerialOpenResult OpenSerialDevice(const std::string& path) {
    SerialOpenResult result;
    result.device = path;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        return Failed(result, errno);
    }
    // Files that are no terminals (a plain file, /dev/null, which daemons hold by the dozen)
    // fall through to the open, which says what they are; holders and locks concern terminals.
    const bool isTerminal = S_ISCHR(node.st_mode) && IsTerminalDevice(node.st_rdev);
    const bool isPty = isTerminal && IsPseudoTerminalSlave(node.st_rdev);
    bool madeLock = false;
    if (isTerminal) {
        const UucpLockOutcome lock = TakeUucpLock(path);
        if (lock.state == UucpLockOutcome::State::Held) {
            SerialOpenResult held = HeldOpenResult(
                path, {lock.holder, lock.holder != 0 ? ProgramName(lock.holder) : ""});
            held.lockFile = lock.lockFile.string();
            held.lockOwner = UserName(lock.lockOwner);
            return held;
        }
        // One that named us already belongs to the descriptor that has the device; the flock
        // below refuses this one.
        madeLock = lock.state == UucpLockOutcome::State::Taken;
    }
    // O_NONBLOCK keeps open from waiting for carrier and makes every later read return at once.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return FailedOpen(result, errno, madeLock);
    }
    // Only terminals get through, so no later write can meet a pipe and raise SIGPIPE.
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        const int error = errno;
        ::close(fd);
        return FailedOpen(result, error, madeLock);
    }
    // TIOCEXCL does not stop root, so a second copy of the tool run with sudo is kept out by the
    // lock. Only once the lock is ours may the exclusive flag be touched.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        return FailedOpen(result, error, madeLock);
    }
    if (!isPty) {
        ::ioctl(fd, TIOCEXCL);
    }
    SaveLine(fd, settings);
    result.handle = fd;
    return result;
}

bool ConfigureSerialLine(SerialHandle handle, std::uint32_t baudRate, int* error) {
    int ignored = 0;
    int& why = error != nullptr ? *error : ignored;
    why = 0;
    termios settings{};
    if (::tcgetattr(handle, &settings) != 0) {
        why = errno;
        return false;
    }
    // Whatever an earlier user of the device left behind (canonical mode, echo, XON/XOFF, CR
    // translation, parity) would corrupt binary replies, so every processing flag goes.
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    speed_t speed = B0;
    const bool hasSpeed = ToSpeed(baudRate, &speed);
    if (hasSpeed) {
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
    }
    // Linux sizes the tty queues itself (4 KiB and more), ample for 40-byte exchanges, so there
    // is no queue size to recommend.
    if (::tcsetattr(handle, TCSANOW, &settings) != 0) {
        why = errno;
        return false;
    }
    // tcsetattr succeeds when any one setting took; a driver rounds or drops the rest (a speed
    // the UART cannot make, a character size it lacks), which only reading back tells.
    termios taken{};
    if (::tcgetattr(handle, &taken) != 0) {
        why = errno;
        return false;
    }
    return IsRaw8N1(taken) &&
           (!hasSpeed || (::cfgetospeed(&taken) == speed && ::cfgetispeed(&taken) == speed));
}

std::size_t QueuedInputBytes(SerialHandle handle) {
    int queued = 0;
    if (::ioctl(handle, FIONREAD, &queued) != 0 || queued < 0) {
        return 0;
    }
    return static_cast<std::size_t>(queued);
}

std::size_t ReadSerial(SerialHandle handle, std::uint8_t* buffer, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // With parity checking and PARMRK off, a byte received with a line error arrives as an
    // ordinary byte; there is no error state to clear as on Windows.
    ssize_t got;
    do {
        got = ::read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t WriteSerial(SerialHandle handle, const std::uint8_t* data, std::size_t count,
                        std::uint32_t stallLimitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(stallLimitMs);
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t written = ::write(handle, data + sent, count - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd room{handle, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // On readiness, a hang-up or an error the next write tells what happened; a time-out
        // is caught by the deadline.
    }
    return sent;
}

void PurgeSerial(SerialHandle handle) {
    ::tcflush(handle, TCIOFLUSH);
}

std::uint32_t DrainLimitMs(std::size_t queuedBytes, std::uint32_t baudRate) {
    if (queuedBytes == 0) {
        return 0;
    }
    if (baudRate == 0) {
        return CLOSE_DRAIN_CAP_MS;
    }
    // Ten bits a byte: 8N1 with its start and stop bits.
    const std::uint64_t sendingMs =
        (static_cast<std::uint64_t>(queuedBytes) * 10 * 1000 + baudRate - 1) / baudRate;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sendingMs + CLOSE_DRAIN_MARGIN_MS, CLOSE_DRAIN_CAP_MS));
}

void CloseSerialDevice(SerialHandle handle) {
    if (handle < 0) {
        return;
    }
    // Linux reports line events only to a caller waiting in TIOCMIWAIT, so there is no event
    // mask to clear before closing.
    // The lock file is named after the device this descriptor has open.
    char device[256];
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    const ssize_t length = ::readlink(self.c_str(), device, sizeof device - 1);
    DrainOutput(handle);
    RestoreLine(handle);
    ::ioctl(handle, TIOCNXCL);
    ::flock(handle, LOCK_UN);
    ::close(handle);
    if (length > 0) {
        // A device that vanished while open is named with this suffix.
        std::string path(device, static_cast<std::size_t>(length));
        const std::string gone = " (deleted)";
        if (path.ends_with(gone)) {
            path.erase(path.size() - gone.size());
        }
        ReleaseUucpLock(path);
    }
}

void RestoreOpenSerialLines() {
    for (SavedLine& slot : g_savedLines) {
        const int fd = slot.fd.load(std::memory_order_acquire);
        if (fd >= 0) {
            ::tcsetattr(fd, TCSANOW, &slot.settings);
        }
    }
}

}  // namespace oskaren::platform
