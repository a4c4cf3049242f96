#include "tools/oskarenctl/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "line/record/record_files.h"
#include "platform/serial/small_files.h"

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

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
mode_t ReplacementMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 0777;
    }
    return 0666 & ~CreationMask();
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
                         WriteWhole(fd.Get(), text) && ::fsync(fd.Get()) == 0 &&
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
