#pragma once

// Reading the small text files that describe ports: sysfs attributes and published entries.

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace oskaren::platform {

// Entries and sysfs attributes are a line or two; anything longer is not ours.
inline constexpr std::size_t MAX_TEXT_BYTES = 4096;

// Owns a file descriptor.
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
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) {
                ::close(m_fd);
            }
            m_fd = other.Release();
        }
        return *this;
    }

    explicit operator bool() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

std::string ErrnoText(int error);

// Decimal digits only, no sign or blank; nothing when out of range.
std::optional<int> ParseDigits(std::string_view digits);

// Without leading and trailing white space.
std::string Trim(std::string_view text);

// At most MAX_TEXT_BYTES of what fd reads until its end.
std::optional<std::string> ReadAll(int fd);

// O_NONBLOCK so that a FIFO planted in a tree cannot stall the lookup.
std::optional<std::string> ReadText(const std::filesystem::path& path);

bool Exists(const std::filesystem::path& path);

}  // namespace oskaren::platform
