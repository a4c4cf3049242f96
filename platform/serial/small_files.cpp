/*
 * Reads short texts from files and turns them into checked values, with failure reported as an
 * empty optional. ReadText opens a path and leaves the gathering to ReadAll, which also serves
 * callers that opened the descriptor themselves. Trim strips the trailing newline that ParseDigits
 * would reject.
 */
#include "platform/serial/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace oskaren::platform {

namespace {

bool AllDigits(std::string_view text) {
    // The cast matters because isdigit is undefined for negative char values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

std::string ErrnoText(int error) {
    // Thread-safe, unlike strerror: oskarenctl opens its ports on threads of their own.
    return std::generic_category().message(error);
}

// The digit check refuses the minus sign that from_chars would accept. "0042" gives 42, while
// "2147483648" passes the check but overflows a 32-bit int and gives nothing.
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
        // Text gathered before a failed read is dropped, not returned as if complete.
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    // Short reads can overshoot the cap: 4000 bytes plus a full chunk make 4512, cut here to 4096.
    text.resize(std::min(text.size(), MAX_TEXT_BYTES));
    return text;
}

std::optional<std::string> ReadText(const std::filesystem::path& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return std::nullopt;
    }
    return ReadAll(fd.Get());
}

// Follows links, so a dangling link counts as absent.
bool Exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace oskaren::platform
