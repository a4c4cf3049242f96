#include "platform/serial/port_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/serial/device_access.h"
#include "platform/serial/small_files.h"

namespace oskaren::platform {
namespace {

// The device numbers of pty slaves: /dev/pts/N is (136, N) where minors are wide enough, and
// majors up to 143 carry it on, 256 numbers each, where they are not.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;
// Every pty master is a descriptor of /dev/ptmx (or /dev/pts/ptmx), device (5, 2).
constexpr unsigned PTY_MASTER_MAJOR = 5;
constexpr unsigned PTY_MASTER_MINOR = 2;

// Reads a directory given as a descriptor, which it takes over.
class Listing {
public:
    explicit Listing(int fd) : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (m_dir == nullptr && fd >= 0) {
            ::close(fd);
        }
    }
    ~Listing() {
        if (m_dir != nullptr) {
            ::closedir(m_dir);
        }
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    explicit operator bool() const { return m_dir != nullptr; }
    int Fd() const { return ::dirfd(m_dir); }
    void Close() {
        if (m_dir != nullptr) {
            ::closedir(m_dir);
            m_dir = nullptr;
        }
    }
    // The next name other than "." and ".."; empty at the end.
    std::string_view Next() {
        while (const dirent* item = ::readdir(m_dir)) {
            const std::string_view name = item->d_name;
            if (name != "." && name != "..") {
                return name;
            }
        }
        return {};
    }

private:
    DIR* m_dir;
};

int OpenDirectory(int at, const std::string& path) {
    return ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::optional<std::string> ReadAt(int at, const std::string& path) {
    const Fd fd(::openat(at, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return std::nullopt;
    }
    return ReadAll(fd.Get());
}

std::string ReadProgramName(int proc, const std::string& pid) {
    return Trim(ReadAt(proc, pid + "/comm").value_or(""));
}

// The index N of the /dev/pts/N whose master descriptor fd is, from its fdinfo; -1 if unknown.
long MasterIndex(int proc, const std::string& pid, std::string_view fd) {
    const std::optional<std::string> fields = ReadAt(proc, pid + "/fdinfo/" + std::string(fd));
    const std::string_view key = "tty-index:";
    const std::size_t at = fields ? fields->find(key) : std::string::npos;
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t start = at + key.size();
    while (start < fields->size() && ((*fields)[start] == ' ' || (*fields)[start] == '\t')) {
        ++start;
    }
    long index = -1;
    std::from_chars(fields->data() + start, fields->data() + fields->size(), index);
    return index;
}

struct Target {
    bool exists = false;
    struct stat node {};    // its owner, group and mode say who could have opened it...
    bool modeTells = true;  // ...unless an ACL lets in others as well
    dev_t device = 0;       // st_rdev of the character device
    long ptyIndex = -1;     // N for /dev/pts/N
    bool held = false;      // this process has it open
    bool served = false;    // this process holds its pty master
};

std::vector<Target> Targets(const std::vector<std::string>& devices) {
    std::vector<Target> targets(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        struct stat node {};
        if (devices[i].empty() || ::stat(devices[i].c_str(), &node) != 0 ||
            !S_ISCHR(node.st_mode)) {
            continue;
        }
        targets[i].exists = true;
        targets[i].node = node;
        targets[i].modeTells = serial::ModeBitsTellAccess(devices[i]);
        targets[i].device = node.st_rdev;
        if (IsPseudoTerminalSlave(node.st_rdev)) {
            targets[i].ptyIndex = static_cast<long>(
                (major(node.st_rdev) - PTY_SLAVE_MAJOR_FIRST) * 256 + minor(node.st_rdev));
        }
    }
    return targets;
}

using Clock = std::chrono::steady_clock;

// When a search ends early: stopped, or past its time.
struct SearchEnd {
    std::stop_token stop;
    Clock::time_point until = Clock::time_point::max();

    bool Reached() const {
        return stop.stop_requested() ||
               (until != Clock::time_point::max() && Clock::now() >= until);
    }
};

// The ids of a line of /proc/<pid>/status such as "Uid:\t1000\t1000\t1000\t1000"; empty when
// the line is missing.
std::vector<unsigned> StatusIds(std::string_view status, std::string_view key) {
    std::vector<unsigned> ids;
    std::size_t at = 0;
    while (at < status.size() && status.compare(at, key.size(), key) != 0) {
        const std::size_t next = status.find('\n', at);
        at = next == std::string_view::npos ? status.size() : next + 1;
    }
    const std::size_t end = std::min(status.find('\n', at), status.size());
    const char* cursor = status.data() + std::min(at + key.size(), end);
    const char* const last = status.data() + end;
    while (cursor < last) {
        if (*cursor == ' ' || *cursor == '\t') {
            ++cursor;
            continue;
        }
        unsigned id = 0;
        const auto [past, error] = std::from_chars(cursor, last, id);
        if (error != std::errc()) {
            break;
        }
        ids.push_back(id);
        cursor = past;
    }
    return ids;
}

// Whether process pid could have opened any of the targets by every credential it carries. A
// root process, or one whose credentials cannot be read in full, could; so could any where the
// mode bits of a target do not say who may open it.
bool CouldHoldAny(int proc, const std::string& pid, const std::vector<Target>& targets) {
    constexpr mode_t everyone = S_IROTH | S_IWOTH;
    if (std::any_of(targets.begin(), targets.end(), [](const Target& t) {
            return t.exists && (!t.modeTells || (t.node.st_mode & everyone) == everyone);
        })) {
        return true;
    }
    struct stat owner {};
    if (::fstatat(proc, pid.c_str(), &owner, 0) == 0 && owner.st_uid == 0) {
        return true;  // its effective user is root: no need to read the rest
    }
    const std::optional<std::string> status = ReadAt(proc, pid + "/status");
    const std::vector<unsigned> uids =
        status ? StatusIds(*status, "Uid:") : std::vector<unsigned>{};
    const std::vector<unsigned> gids =
        status ? StatusIds(*status, "Gid:") : std::vector<unsigned>{};
    if (uids.empty() || gids.empty()) {
        return true;
    }
    serial::Credentials who{0, 0, {}};
    for (const unsigned group : StatusIds(*status, "Groups:")) {
        who.groups.push_back(static_cast<gid_t>(group));
    }
    for (const unsigned uid : uids) {
        for (const unsigned gid : gids) {
            who.uid = static_cast<uid_t>(uid);
            who.gid = static_cast<gid_t>(gid);
            for (const Target& target : targets) {
                if (target.exists && serial::CouldOpenReadWrite(target.node, who)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Marks the targets that the process whose descriptors fds lists holds or serves, and closes
// fds. Only a descriptor that the stat shows to be a pty master costs a second read, once fds is
// closed: a look never holds more than one descriptor of its own. DONT_SYNC: a descriptor on a
// network file system must not make the search wait for its server.
void Examine(int proc, const std::string& pid, Listing& fds, std::vector<Target>& targets,
             const SearchEnd& end) {
    for (Target& target : targets) {
        target.held = target.served = false;
    }
    const bool anyPty = std::any_of(targets.begin(), targets.end(),
                                    [](const Target& t) { return t.ptyIndex >= 0; });
    std::vector<std::string> masters;
    for (std::string_view fd = fds.Next(); !fd.empty() && !end.Reached(); fd = fds.Next()) {
        struct statx open {};
        if (::statx(fds.Fd(), std::string(fd).c_str(), AT_STATX_DONT_SYNC, STATX_TYPE, &open) !=
                0 ||
            !S_ISCHR(open.stx_mode)) {
            continue;
        }
        const dev_t device = makedev(open.stx_rdev_major, open.stx_rdev_minor);
        if (anyPty && open.stx_rdev_major == PTY_MASTER_MAJOR &&
            open.stx_rdev_minor == PTY_MASTER_MINOR) {
            masters.emplace_back(fd);
            continue;
        }
        for (Target& target : targets) {
            target.held = target.held || (target.exists && target.device == device);
        }
    }
    fds.Close();
    for (const std::string& fd : masters) {
        const long index = MasterIndex(proc, pid, fd);
        for (Target& target : targets) {
            target.served = target.served || (index >= 0 && index == target.ptyIndex);
        }
    }
}

using Holders = std::vector<std::vector<PortHolder>>;

std::atomic<std::size_t> g_processSearches{0};

std::mutex g_hookMutex;
LookedThroughHook g_lookedThrough;

LookedThroughHook CurrentLookedThroughHook() {
    const std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_lookedThrough;
}

bool AllNamed(const std::vector<Target>& targets, const Holders& holders) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].exists && holders[i].empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

LookedThroughHook SetLookedThroughHook(LookedThroughHook hook) {
    const std::lock_guard<std::mutex> lock(g_hookMutex);
    return std::exchange(g_lookedThrough, std::move(hook));
}

namespace {

// Looks through the processes pids in their order; false when it ended before the last.
bool Scan(int proc, const std::vector<std::string>& pids, std::vector<Target> targets,
          HolderScope scope, const SearchEnd& end, Holders& holders) {
    const LookedThroughHook lookedThrough = CurrentLookedThroughHook();
    for (const std::string& pid : pids) {
        if (end.Reached()) {
            return false;
        }
        // The descriptors first: without the right to read them (another user's process, for
        // anyone but root) the credentials need not be read either.
        Listing fds(OpenDirectory(proc, pid + "/fd"));
        if (!fds || !CouldHoldAny(proc, pid, targets)) {
            continue;
        }
        if (lookedThrough) {
            lookedThrough(static_cast<pid_t>(*ParseDigits(pid)));
        }
        Examine(proc, pid, fds, targets, end);
        std::string program;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].held && !targets[i].served) {
                if (program.empty()) {
                    program = ReadProgramName(proc, pid);
                }
                holders[i].push_back({*ParseDigits(pid), program});
            }
        }
        if (scope == HolderScope::FirstOfEach && AllNamed(targets, holders)) {
            return true;
        }
    }
    return !end.Reached();  // the last process may have been cut short
}

HolderFindings Find(const std::vector<std::string>& devices, HolderScope scope,
                    const SearchEnd& end) {
    const std::vector<Target> targets = Targets(devices);
    HolderFindings found{Holders(devices.size()), true};
    if (AllNamed(targets, found.holders)) {
        return found;  // nothing to look for
    }
    Listing processes(OpenDirectory(AT_FDCWD, "/proc"));
    if (!processes) {
        return found;
    }
    g_processSearches.fetch_add(1, std::memory_order_relaxed);
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> pids;
    for (std::string_view entry = processes.Next(); !entry.empty(); entry = processes.Next()) {
        if (ParseDigits(entry) && entry != self) {
            pids.emplace_back(entry);
        }
    }
    found.complete = Scan(processes.Fd(), pids, targets, scope, end, found.holders);
    for (std::vector<PortHolder>& holders : found.holders) {
        std::sort(holders.begin(), holders.end(),
                  [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    }
    return found;
}

}  // namespace

std::vector<std::vector<PortHolder>> FindPortHolders(const std::vector<std::string>& devices,
                                                     HolderScope scope, std::stop_token stop,
                                                     Clock::time_point until) {
    return Find(devices, scope, SearchEnd{std::move(stop), until}).holders;
}

HolderFindings FindPortHoldersUntil(const std::vector<std::string>& devices,
                                    Clock::time_point until) {
    return Find(devices, HolderScope::Every, SearchEnd{{}, until});
}

std::vector<PortHolder> FindPortHolders(const std::string& device) {
    return FindPortHolders(std::vector<std::string>{device}).front();
}

std::size_t ProcessSearchesStarted() {
    return g_processSearches.load(std::memory_order_relaxed);
}

std::optional<DeviceUse> UseOfDevice(pid_t pid, const std::string& device) {
    std::vector<Target> targets = Targets({device});
    const std::string process = "/proc/" + std::to_string(pid);
    Listing fds(OpenDirectory(AT_FDCWD, process + "/fd"));
    if (!targets.front().exists || !fds) {
        return std::nullopt;
    }
    Examine(AT_FDCWD, process, fds, targets, {});
    return DeviceUse{targets.front().held, targets.front().served};
}

std::string ProgramName(pid_t pid) {
    return ReadProgramName(AT_FDCWD, "/proc/" + std::to_string(pid));
}

bool IsPseudoTerminalSlave(dev_t device) {
    return major(device) >= PTY_SLAVE_MAJOR_FIRST && major(device) <= PTY_SLAVE_MAJOR_LAST;
}

bool IsTerminalDevice(dev_t device) {
    if (IsPseudoTerminalSlave(device)) {
        return true;  // pseudo-terminal slaves have no entry in /sys/dev/char
    }
    const std::filesystem::path subsystem = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                            std::to_string(minor(device)) + "/subsystem";
    std::error_code error;
    return std::filesystem::read_symlink(subsystem, error).filename() == "tty" && !error;
}

}  // namespace oskaren::platform
