#include "line/record/record_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace oskaren::line {
namespace {

// In a folder that anyone may write (/tmp, a shared drop folder), another user's file may have
// been put there for the record to land in: as the kernel's protected_regular does, only the
// user's own file or root's is taken. The folder is looked at only for such a file, so that a
// run short of descriptors needs no more than the file's own.
bool IsPlanted(const std::string& path, const struct stat& file) {
    if (file.st_uid == ::geteuid() || file.st_uid == 0) {
        return false;
    }
    const std::filesystem::path given(path);
    const std::filesystem::path folder =
        given.has_parent_path() ? given.parent_path() : std::filesystem::path(".");
    struct stat place {};
    return ::stat(folder.c_str(), &place) != 0 || (place.st_mode & S_IWOTH) != 0;
}

}  // namespace

platform::Fd OpenRecordFile(const std::string& path, std::string* why) {
    // O_NONBLOCK keeps a FIFO without a reader from holding the open; it is refused below.
    // Read as well, to find a torn end; a file the user may only write is appended to unread.
    constexpr int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    platform::Fd file(::open(path.c_str(), O_RDWR | flags, 0666));
    if (!file && errno == EACCES) {
        file = platform::Fd(::open(path.c_str(), O_WRONLY | flags, 0666));
    }
    struct stat info {};
    if (!file) {
        *why = errno == ELOOP ? "it is a symbolic link" : platform::ErrnoText(errno);
    } else if (::fstat(file.Get(), &info) != 0) {
        *why = platform::ErrnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *why = "not a regular file";
    } else if (IsPlanted(path, info)) {
        *why = "it belongs to another user (uid " + std::to_string(info.st_uid) +
               ") in a folder others can write";
    } else {
        return file;
    }
    return platform::Fd();
}

bool WriteWhole(int fd, const std::string& text, std::size_t* doneOut) {
    std::size_t done = 0;
    std::size_t unused = 0;
    std::size_t& reported = doneOut != nullptr ? *doneOut : unused;
    reported = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0) {
            errno = EIO;  // a write that takes nothing would take nothing again
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
        reported = done;
    }
    return true;
}

namespace {

// Holds the file's flock while alive. Without it (a file system that has none) the appends
// still go out in one write each, as before.
class AppendTurn {
public:
    explicit AppendTurn(int fd) : m_fd(fd) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~AppendTurn() { ::flock(m_fd, LOCK_UN); }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;

private:
    int m_fd;
};

off_t FileSize(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}

// Writes text at the file's end; what went out of a write the file took only in part is cut
// off again.
bool AppendOrCutBack(int fd, const std::string& text) {
    std::size_t done = 0;
    if (WriteWhole(fd, text, &done)) {
        return true;
    }
    const int error = errno;
    // The torn part is the file's last bytes: no other writer appends out of its turn.
    if (const off_t size = FileSize(fd); done > 0 && size >= static_cast<off_t>(done)) {
        (void)!::ftruncate(fd, size - static_cast<off_t>(done));
    }
    errno = error;
    return false;
}

// The bytes after the file's last line break, found in its last line's worth of bytes.
std::optional<TornEnd> FindTornEnd(int fd, off_t size) {
    if (size <= 0) {
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::uintmax_t>(size);
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, MOST_RECORD_LINE_BYTES));
    std::string bytes(tail, '\0');
    if (::pread(fd, bytes.data(), tail, static_cast<off_t>(fileSize - tail)) !=
            static_cast<ssize_t>(tail) ||
        bytes.back() == '\n') {
        return std::nullopt;
    }
    const std::size_t lastBreak = bytes.rfind('\n');
    if (lastBreak == std::string::npos && fileSize > tail) {
        return TornEnd{fileSize, std::nullopt};  // no line break in a line's worth of bytes
    }
    const std::size_t from = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    return TornEnd{tail - from, bytes.substr(from)};
}

}  // namespace

bool AppendWhole(int fd, const std::string& text) {
    const AppendTurn turn(fd);
    return AppendOrCutBack(fd, text);
}

bool AppendWholeMendingEnd(int fd, const std::string& text, const TornEndLine& tornEndLine) {
    const AppendTurn turn(fd);
    const off_t size = FileSize(fd);
    const std::optional<TornEnd> torn = FindTornEnd(fd, size);
    if (!torn) {
        return AppendOrCutBack(fd, text);
    }
    if (!torn->text) {
        return AppendOrCutBack(fd, "\n" + tornEndLine(*torn) + "\n" + text);
    }
    const off_t cut = size - static_cast<off_t>(torn->bytes);
    if (::ftruncate(fd, cut) != 0) {
        return false;
    }
    if (AppendOrCutBack(fd, tornEndLine(*torn) + "\n" + text)) {
        return true;
    }
    const int error = errno;
    // The file as it was: what no record of ours holds is not thrown away.
    (void)!WriteWhole(fd, *torn->text);
    errno = error;
    return false;
}

std::string UtcTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Wide enough for any year the compiler can imagine, so the format is never cut short.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace oskaren::line
