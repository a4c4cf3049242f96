#include "line/settings/settings_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/serial/small_files.h"

namespace oskaren::line {
namespace {

const char* FileKind(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

std::optional<std::string> Refuse(FileProblem& problem, std::string what) {
    problem = {"", std::move(what)};
    return std::nullopt;
}

// One byte past the cap is enough to tell that a text is too long.
std::optional<std::string> ReadCapped(int fd, FileProblem& problem) {
    std::string text;
    char chunk[16384];
    while (text.size() <= SETTINGS_FILE_MAX_BYTES) {
        const std::size_t room = SETTINGS_FILE_MAX_BYTES + 1 - text.size();
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, room));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Refuse(problem, "cannot be read: " + platform::ErrnoText(errno));
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    if (text.size() > SETTINGS_FILE_MAX_BYTES) {
        return Refuse(problem, SETTINGS_FILE_TOO_LARGE);
    }
    return text;
}

}  // namespace

std::string InputName(const std::string& path) {
    return path == STANDARD_INPUT_NAME ? "standard input" : path;
}

std::optional<std::string> ReadSettingsStream(int fd, FileProblem& problem) {
    // Whatever the shell connected; only the amount is bounded.
    return ReadCapped(fd, problem);
}

std::optional<std::string> ReadSettingsInput(const std::string& path, FileProblem& problem) {
    // Some devices act on being opened (a tape rewinds, a modem dials), so the file is first
    // taken by O_PATH, which opens nothing, and only a regular file is then opened for reading
    // through that very descriptor, so that the path cannot be swapped in between.
    const platform::Fd place(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!place) {
        return Refuse(problem, "cannot be read: " + platform::ErrnoText(errno));
    }
    struct stat info {};
    if (::fstat(place.Get(), &info) != 0) {
        return Refuse(problem, "cannot be read: " + platform::ErrnoText(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return Refuse(problem, "is a folder, not a settings file");
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(problem, std::string("is ") + FileKind(info.st_mode) +
                                   ", not a regular file; a settings file is read from a "
                                   "regular file or from standard input (-)");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > SETTINGS_FILE_MAX_BYTES) {
        return Refuse(problem, SETTINGS_FILE_TOO_LARGE);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(place.Get());
    const platform::Fd fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return Refuse(problem, "cannot be read: " + platform::ErrnoText(errno));
    }
    return ReadCapped(fd.Get(), problem);
}

}  // namespace oskaren::line
