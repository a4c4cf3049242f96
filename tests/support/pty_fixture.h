#pragma once

// Helpers for tests that drive real pseudo-terminal pairs: the master end plays the gateway.
// Every wait here is bounded generously so that a fault fails a test instead of hanging it;
// none of them asserts how fast anything happens.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/virtual_gateway/temp_dir.h"

namespace oskaren::test {

using tools::TempDir;

inline constexpr std::chrono::milliseconds GENEROUS_WAIT{10000};

using Bytes = std::vector<std::uint8_t>;

// Every value 0x00..0xFF once, in order.
inline Bytes AllByteValues() {
    Bytes bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// n bytes of a recognisable pattern starting at first.
inline Bytes Pattern(std::size_t n, std::uint8_t first = 0x30) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

// Writes all of bytes to fd, waiting for room when needed. False on an error or no progress.
inline bool WriteAll(int fd, const Bytes& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS_WAIT;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

inline std::size_t QueuedOn(int fd) {
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// Waits until at least count bytes are queued for reading on fd; returns what is queued then.
inline std::size_t WaitForQueued(int fd, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS_WAIT;
    std::size_t queued = QueuedOn(fd);
    while (queued < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queued = QueuedOn(fd);
    }
    return queued;
}

// Reads from fd until count bytes have come or wait has passed without completing them.
inline Bytes ReadUpTo(int fd, std::size_t count, std::chrono::milliseconds wait = GENEROUS_WAIT) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Bytes got;
    std::uint8_t chunk[4096];
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0 || (ready.revents & POLLIN) == 0) {
            break;
        }
        const std::size_t want = std::min(sizeof chunk, count - got.size());
        const ssize_t n = ::read(fd, chunk, want);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

// Whatever arrives on fd within a short quiet period: for checking that nothing was sent.
inline Bytes ReadStray(int fd) {
    return ReadUpTo(fd, 4096, std::chrono::milliseconds(200));
}

}  // namespace oskaren::test
