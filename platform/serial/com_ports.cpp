#include "platform/serial/com_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace oskaren::platform {

namespace {

namespace fs = std::filesystem;

// Entries and sysfs attributes are a line or two; anything longer is not ours.
constexpr std::size_t MAX_TEXT_BYTES = 4096;
// From a tty's device up to the USB device that carries "product": ttyUSB sits two levels
// below it (port, interface), ttyACM one (interface).
constexpr int PRODUCT_SEARCH_DEPTH = 4;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(Fd&& other) noexcept : m_fd(other.Release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::optional<int> ParseDigits(std::string_view digits) {
    if (!AllDigits(digits)) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Exactly what "COM%1d" makes of a number from 1 up: no sign, no leading zero, no blanks.
std::optional<int> ComNumber(std::string_view name) {
    constexpr std::string_view PREFIX = "COM";
    if (name.substr(0, PREFIX.size()) != PREFIX) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(PREFIX.size());
    if (digits.size() > 1 && digits.front() == '0') {
        return std::nullopt;
    }
    const std::optional<int> number = ParseDigits(digits);
    if (!number || *number < 1) {
        return std::nullopt;
    }
    return number;
}

std::string ComName(int number) {
    return "COM" + std::to_string(number);
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::optional<std::string> ReadAll(int fd) {
    std::string text;
    char chunk[512];
    while (text.size() < MAX_TEXT_BYTES) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    text.resize(std::min(text.size(), MAX_TEXT_BYTES));
    return text;
}

// O_NONBLOCK so that a FIFO planted in a tree cannot stall the lookup.
std::optional<std::string> ReadText(const fs::path& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return std::nullopt;
    }
    return ReadAll(fd.Get());
}

bool Exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// ---- physical ports

struct KernelPort {
    std::string name;  // e.g. "ttyUSB0"
    std::string prefix;
    int index = 0;
};

std::optional<KernelPort> SplitKernelName(const std::string& name) {
    std::size_t digitsAt = name.size();
    while (digitsAt > 0 && std::isdigit(static_cast<unsigned char>(name[digitsAt - 1])) != 0) {
        --digitsAt;
    }
    const std::optional<int> index = ParseDigits(std::string_view(name).substr(digitsAt));
    if (digitsAt == 0 || !index) {
        return std::nullopt;
    }
    return KernelPort{name, name.substr(0, digitsAt), *index};
}

bool IsUsbPrefix(const std::string& prefix) {
    return prefix == "ttyUSB" || prefix == "ttyACM";
}

std::vector<std::string> ListNames(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::set<std::string> ConsoleNames(const PortRoots& roots) {
    std::set<std::string> names;
    const std::optional<std::string> active = ReadText(roots.sys / "class/tty/console/active");
    if (!active) {
        return names;
    }
    std::size_t at = 0;
    while (at < active->size()) {
        const std::size_t start = active->find_first_not_of(" \t\n", at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t stop = active->find_first_of(" \t\n", start);
        names.insert(active->substr(start, stop - start));
        at = stop == std::string::npos ? active->size() : stop;
    }
    return names;
}

// Serial core gives every port it knows a "type" attribute; 0 marks a line reserved with no
// UART behind it (the legacy ttyS0..ttyS31 of most PCs). Reading it needs no open of the port.
// A type that cannot be read counts as no UART: a port is numbered only when known to be real.
bool HasSerialHardware(const PortRoots& roots, const std::string& name) {
    const std::optional<std::string> text = ReadText(roots.sys / "class/tty" / name / "type");
    return text && Trim(*text) != "0";
}

// USB adapters first, since those are what a gateway is usually plugged in through, then the
// UARTs: ttyS before other prefixes (on boards that have both it is the one on the pin header),
// the rest by prefix; within a prefix by number.
std::vector<KernelPort> PhysicalPorts(const PortRoots& roots) {
    const std::set<std::string> consoles = ConsoleNames(roots);
    std::vector<KernelPort> ports;
    for (const std::string& name : ListNames(roots.dev)) {
        const std::optional<KernelPort> port = SplitKernelName(name);
        if (port && IsUsbPrefix(port->prefix) && consoles.count(name) == 0) {
            ports.push_back(*port);
        }
    }
    for (const std::string& name : ListNames(roots.sys / "class/tty")) {
        const std::optional<KernelPort> port = SplitKernelName(name);
        if (port && !IsUsbPrefix(port->prefix) && consoles.count(name) == 0 &&
            HasSerialHardware(roots, name) && Exists(roots.dev / name)) {
            ports.push_back(*port);
        }
    }
    const auto rank = [](const KernelPort& port) {
        const int group = port.prefix == "ttyUSB"   ? 0
                          : port.prefix == "ttyACM" ? 1
                          : port.prefix == "ttyS"   ? 2
                                                    : 3;
        return std::tuple<int, const std::string&, int>(group, port.prefix, port.index);
    };
    std::sort(ports.begin(), ports.end(),
              [&](const KernelPort& a, const KernelPort& b) { return rank(a) < rank(b); });
    return ports;
}

bool IsInside(const fs::path& path, const fs::path& top) {
    const auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return topEnd == top.end();
}

// The "product" string of the USB device above the tty, if any; never looks outside roots.sys.
std::string UsbProduct(const PortRoots& roots, const std::string& name) {
    std::error_code error;
    const fs::path top = fs::canonical(roots.sys, error);
    if (error) {
        return {};
    }
    fs::path dir = fs::canonical(roots.sys / "class/tty" / name / "device", error);
    for (int depth = 0; !error && depth < PRODUCT_SEARCH_DEPTH && dir != top && IsInside(dir, top);
         ++depth) {
        if (const std::optional<std::string> product = ReadText(dir / "product")) {
            return Trim(*product);
        }
        dir = dir.parent_path();
    }
    return {};
}

// ---- virtual ports

fs::path RuntimeOf(const PortRoots& roots) {
    return roots.runtime.empty() ? DefaultRuntimeDir() : roots.runtime;
}

// The folder tells us which device to write to, so only one that nobody else can change counts.
Fd OpenSafeFolder(const fs::path& dir, std::string* why) {
    struct stat link {};
    if (::lstat(dir.c_str(), &link) != 0) {
        *why = "the folder cannot be examined: " + ErrnoText(errno);
        return Fd();
    }
    if (S_ISLNK(link.st_mode)) {
        *why = "the folder is a symbolic link";
        return Fd();
    }
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = "the path is not a folder";
        return Fd();
    }
    if (info.st_uid != ::geteuid()) {
        *why = "the folder belongs to another user";
        return Fd();
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "the folder is writable by other users";
        return Fd();
    }
    return folder;
}

bool IsOwnRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsCharacterDevicePath(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && path.find('\n') == std::string::npos &&
           ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// True while some open file description holds LOCK_EX on fd's file: its publisher is running.
bool IsLockHeld(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

std::optional<ComPortEntry> ReadLiveEntry(int folder, int number) {
    const Fd entry(
        ::openat(folder, ComName(number).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!entry || !IsOwnRegularFile(entry.Get()) || !IsLockHeld(entry.Get())) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadAll(entry.Get());
    if (!text) {
        return std::nullopt;
    }
    const std::size_t deviceEnd = text->find('\n');
    ComPortEntry port;
    port.number = number;
    port.device = text->substr(0, deviceEnd);
    if (deviceEnd != std::string::npos) {
        const std::size_t descriptionEnd = text->find('\n', deviceEnd + 1);
        port.description = text->substr(deviceEnd + 1, descriptionEnd - deviceEnd - 1);
    }
    port.isVirtual = true;
    if (!IsCharacterDevicePath(port.device)) {
        return std::nullopt;
    }
    return port;
}

std::vector<ComPortEntry> LiveVirtualPorts(const PortRoots& roots) {
    std::vector<ComPortEntry> ports;
    std::string ignored;
    const Fd folder = OpenSafeFolder(RuntimeOf(roots), &ignored);
    if (!folder) {
        return ports;
    }
    const int listingFd = ::dup(folder.Get());
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return ports;
    }
    while (const dirent* item = ::readdir(listing)) {
        if (const std::optional<int> number = ComNumber(item->d_name)) {
            if (std::optional<ComPortEntry> port = ReadLiveEntry(folder.Get(), *number)) {
                ports.push_back(std::move(*port));
            }
        }
    }
    ::closedir(listing);
    return ports;
}

// Live virtual ports keep the numbers they were published under; the physical ports take the
// remaining numbers from 1 up in their fixed order, so a virtual port never hides one.
std::vector<ComPortEntry> CollectPorts(const PortRoots& roots, bool withDescriptions) {
    std::vector<ComPortEntry> ports = LiveVirtualPorts(roots);
    std::set<int> taken;
    for (const ComPortEntry& port : ports) {
        taken.insert(port.number);
    }
    int next = 1;
    for (const KernelPort& kernel : PhysicalPorts(roots)) {
        while (taken.count(next) != 0) {
            ++next;
        }
        ComPortEntry port;
        port.number = next++;
        port.device = (roots.dev / kernel.name).string();
        if (withDescriptions) {
            port.description = UsbProduct(roots, kernel.name);
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    return ports;
}

// Publishers check and replace entries one at a time, so that two of them taking over the same
// stale number cannot both believe they won. Readers never take this lock.
Fd HoldPublishLock(int folder, std::string* why) {
    Fd guard(::openat(folder, "publish.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!guard || !IsOwnRegularFile(guard.Get())) {
        *why = "cannot use the folder's publish.lock";
        return Fd();
    }
    int result;
    do {
        result = ::flock(guard.Get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        *why = "cannot lock the folder's publish.lock: " + ErrnoText(errno);
        return Fd();
    }
    return guard;
}

// The entry is locked before it is renamed into place and its text never changes afterwards, so
// a reader that finds it locked has found the live publisher's own text. Returns the locked fd.
Fd WriteLockedEntry(int folder, const std::string& name, const std::string& text,
                    std::string* why) {
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(folder, temporary.c_str(), 0);
    Fd entry(::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
    if (!entry) {
        *why = "cannot create " + temporary + ": " + ErrnoText(errno);
        return Fd();
    }
    bool written = ::flock(entry.Get(), LOCK_EX | LOCK_NB) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(entry.Get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        *why = "cannot put " + name + " in place: " + ErrnoText(errno);
        ::unlinkat(folder, temporary.c_str(), 0);
        return Fd();
    }
    return entry;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

PortRoots& Roots() {
    static PortRoots roots = [] {
        PortRoots defaults;
        defaults.runtime = DefaultRuntimeDir();
        return defaults;
    }();
    return roots;
}

}  // namespace

std::filesystem::path DefaultRuntimeDir() {
    const std::string uid = std::to_string(::geteuid());
    const fs::path session = fs::path("/run/user") / uid;
    struct stat info {};
    if (::stat(session.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return session / "oskaren";
    }
    return fs::path("/tmp") / ("oskaren-" + uid);
}

std::vector<ComPortEntry> ListComPorts(const PortRoots& roots) {
    return CollectPorts(roots, true);
}

std::optional<std::string> ResolveComName(const std::string& name, const PortRoots& roots) {
    const std::optional<int> number = ComNumber(name);
    if (!number) {
        return std::nullopt;
    }
    for (const ComPortEntry& port : CollectPorts(roots, false)) {
        if (port.number == *number) {
            return port.device;
        }
    }
    return std::nullopt;
}

const PortRoots& CurrentPortRoots() {
    return Roots();
}

void SetPortRoots(PortRoots roots) {
    Roots() = std::move(roots);
}

SerialOpenResult OpenComPort(const std::string& name) {
    const std::optional<std::string> device = ResolveComName(name, CurrentPortRoots());
    if (!device) {
        SerialOpenResult nothing;
        nothing.failure = OpenFailure::NoSuchDevice;
        return nothing;
    }
    return OpenSerialDevice(*device);
}

VirtualPortPublication::VirtualPortPublication(int number, const std::string& device,
                                               const std::string& description,
                                               const std::filesystem::path& runtimeDir) {
    const fs::path dir = runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir;
    if (number < 1) {
        m_error = "port numbers start at 1";
        return;
    }
    // What readers would ignore is refused here, so that a publisher learns of it.
    if (!IsCharacterDevicePath(device)) {
        m_error = device + " is not an absolute path to a character device";
        return;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot create the folder: " + ErrnoText(errno);
        return;
    }
    const Fd folder = OpenSafeFolder(dir, &m_error);
    if (!folder) {
        return;
    }
    const Fd guard = HoldPublishLock(folder.Get(), &m_error);
    if (!guard) {
        return;
    }
    const std::string name = ComName(number);
    const Fd existing(
        ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (existing && IsOwnRegularFile(existing.Get()) && IsLockHeld(existing.Get())) {
        m_error = name + " is already published by a running program";
        return;
    }
    Fd entry =
        WriteLockedEntry(folder.Get(), name, device + '\n' + OneLine(description) + '\n', &m_error);
    if (!entry) {
        return;
    }
    m_entryPath = dir / name;
    m_lockFd = entry.Release();
}

VirtualPortPublication::~VirtualPortPublication() {
    Withdraw();
}

// Only our own entry goes: if it was deleted behind our back, the name may since belong to
// another publisher.
void VirtualPortPublication::Withdraw() {
    if (m_lockFd < 0) {
        return;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(m_lockFd, &held) == 0 && ::lstat(m_entryPath.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        ::unlink(m_entryPath.c_str());
    }
    ::close(m_lockFd);
    m_lockFd = -1;
}

}  // namespace oskaren::platform
