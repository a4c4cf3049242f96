#include "tools/oskarenctl/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/serial/small_files.h"

namespace oskaren::ctl {
namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The mode of the file being replaced, so that a backup kept private stays so; else the mode a
// file created the ordinary way would get. The tool has no other threads by the time it writes
// its output, so reading the mask by setting it is safe.
mode_t ReplacementMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 0777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, std::string& why) {
    // A FIFO or a device node (as root, even /dev/null) would be swapped for a plain file.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        why = "not a regular file";
        return false;
    }
    const std::filesystem::path target(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Hidden beside the target, so that the rename stays within one file system.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const platform::Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        why = platform::ErrnoText(errno);
        return false;
    }
    temporary = name.data();
    const bool written = ::fchmod(fd.Get(), ReplacementMode(path)) == 0 &&
                         WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0 &&
                         ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        why = platform::ErrnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const platform::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.Get());
    }
    return true;
}

}  // namespace oskaren::ctl
