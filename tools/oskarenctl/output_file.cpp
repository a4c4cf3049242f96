#include "tools/oskarenctl/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "line/record/record_files.h"
#include "platform/serial/small_files.h"

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

namespace fs = std::filesystem;

// Links followed at most, as the kernel's own path lookup does.
constexpr int MAX_LINK_HOPS = 40;

// The file mode creation mask. Setting it is the only way to read it where /proc does not show
// it (before Linux 4.7); meanwhile the run's holder search may still be reading /proc on its
// thread, but it creates no file that the mask could widen.
mode_t CreationMask() {
    constexpr std::string_view LINE = "\nUmask:";  // then blanks and the octal digits
    const std::optional<std::string> status = platform::ReadText("/proc/self/status");
    const std::size_t at = status ? status->find(LINE) : std::string::npos;
    if (at != std::string::npos) {
        const char* digits = status->c_str() + at + LINE.size();
        return static_cast<mode_t>(std::strtoul(digits, nullptr, 8) & 0777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mode of the file being replaced, so that a backup kept private stays so; else the mode a
// file created the ordinary way would get.
mode_t ReplacementMode(const struct stat& existing, bool exists) {
    if (exists && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 0777;
    }
    return 0666 & ~CreationMask();
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Whether the link at path, or one it leads to, lies in /proc: there a link is an open
// descriptor itself (/dev/stdout leads to /proc/self/fd/1), and the file behind it may be one
// that has no name at all, a pipe or a terminal.
bool StandsForDescriptor(fs::path path) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return false;
        }
        struct statfs folder {};
        if (::statfs(FolderOf(path).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC) {
            return true;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            return false;
        }
        path = target.is_absolute() ? target : FolderOf(path) / target;
    }
    return false;
}

enum class Way { Replace, WriteThrough, Refuse };

// In a folder others may write, another user's link may have been planted to lead the output
// into a device: as the kernel's protected_symlinks does, only the user's own link or root's is
// followed there; any other is replaced.
bool IsPlantedLink(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) {
        return false;
    }
    struct stat folder {};
    return ::stat(FolderOf(path).c_str(), &folder) != 0 || (folder.st_mode & S_IWOTH) != 0;
}

// What a link at path asks for: a descriptor, a terminal or a pipe is written to as it is; a
// regular file or nothing behind it is replaced by the link's own name.
Way WayThroughLink(const std::string& path, const struct stat& link) {
    if (IsPlantedLink(path, link)) {
        return Way::Replace;
    }
    if (StandsForDescriptor(path)) {
        return Way::WriteThrough;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        return errno == ENOENT ? Way::Replace : Way::Refuse;
    }
    if (S_ISREG(target.st_mode)) {
        return Way::Replace;
    }
    return S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) ? Way::WriteThrough : Way::Refuse;
}

// As rm and cp tell it: a file whose mode keeps the caller from writing it. Root may write any
// file, so only one without any write permission is protected from it.
bool IsWriteProtected(const std::string& path, const struct stat& info) {
    if (::geteuid() == 0) {
        return (info.st_mode & 0222) == 0;
    }
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool WriteThrough(const std::string& path, const std::string& text, std::string& why) {
    // Appending keeps what a ">>" of the shell behind /dev/stdout has there already.
    const platform::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC));
    if (!fd || !WriteWhole(fd.Get(), text)) {
        why = platform::ErrnoText(errno);
        return false;
    }
    return true;
}

// A short hidden name in folder, so that a target whose own name fills the file system's limit
// can still be replaced.
std::string TemporaryName(const fs::path& folder) {
    constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[10] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without randomness, the time tells attempts apart and the callers retry on a clash.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(random, &now, std::min(sizeof now, sizeof random));
    }
    std::string name = ".oskarenctl-";
    for (const unsigned char byte : random) {
        name += LETTERS[byte % LETTERS.size()];
    }
    return (folder / name).string();
}

// The text in a file of the folder that has no name yet (O_TMPFILE), so that a run killed while
// it writes leaves nothing behind. File systems without unnamed files get a named one, removed
// on every failure the run lives to see.
class Replacement {
public:
    Replacement(const fs::path& folder, mode_t mode) : m_folder(folder) {
        m_fd = platform::Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!m_fd && (errno == EOPNOTSUPP || errno == EISDIR)) {
            CreateNamed();
        }
        if (m_fd && ::fchmod(m_fd.Get(), mode) != 0) {
            m_fd = platform::Fd();
        }
    }
    ~Replacement() {
        if (!m_name.empty()) {
            ::unlink(m_name.c_str());
        }
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool Put(const std::string& text, const std::string& path) {
        if (!m_fd || !WriteWhole(m_fd.Get(), text) || ::fsync(m_fd.Get()) != 0 || !Name() ||
            ::rename(m_name.c_str(), path.c_str()) != 0) {
            return false;
        }
        m_name.clear();  // it is path's now
        return true;
    }

private:
    void CreateNamed() {
        for (int attempt = 0; attempt < 100 && !m_fd; ++attempt) {
            const std::string name = TemporaryName(m_folder);
            m_fd = platform::Fd(
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (m_fd) {
                m_name = name;
            } else if (errno != EEXIST) {
                return;
            }
        }
    }

    // The unnamed file gets its short name only once it is whole, an instant before the rename.
    bool Name() {
        if (!m_name.empty()) {
            return true;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(m_folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    fs::path m_folder;
    platform::Fd m_fd;
    std::string m_name;  // the file's name in the folder while it has one of its own
};

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, bool force, std::string& why) {
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    Way way = Way::Replace;
    if (exists && S_ISLNK(existing.st_mode)) {
        way = WayThroughLink(path, existing);
    } else if (exists && !S_ISREG(existing.st_mode)) {
        // A FIFO or a device node (as root, even /dev/null) would be swapped for a plain file.
        way = Way::Refuse;
    } else if (exists && !force && IsWriteProtected(path, existing)) {
        why = "the file is write-protected (--force replaces it)";
        return false;
    }
    if (way == Way::Refuse) {
        why = "not a regular file";
        return false;
    }
    if (way == Way::WriteThrough) {
        return WriteThrough(path, text, why);
    }
    const fs::path folder = FolderOf(path);
    {
        Replacement replacement(folder, ReplacementMode(existing, exists));
        if (!replacement.Put(text, path)) {
            why = platform::ErrnoText(errno);
            return false;
        }
    }
    // The rename itself reaches the disk with the folder.
    const platform::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.Get());
    }
    return true;
}

}  // namespace oskaren::ctl
