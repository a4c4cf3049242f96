#include "platform/serial/uucp_lock_table.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace oskaren::platform {
namespace {

// A slot is claimed (Busy) while its path is written or compared, so that the handler only
// ever reads a path that stands still.
enum SlotState : int { FREE, BUSY, NOTED };

struct Slot {
    std::atomic<int> state{FREE};
    char path[UUCP_LOCK_PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");

Slot g_slots[UUCP_LOCK_TABLE_SIZE];

constexpr int RELEASING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// Only calls that are safe in a signal handler from here on.
bool NamesThisProcess(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[32];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    long pid = 0;
    bool digits = false;
    for (ssize_t i = 0; i < got; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            pid = pid * 10 + (c - '0');
            digits = true;
            if (pid > INT_MAX) {
                return false;
            }
        } else if (c == '\n' && digits) {
            break;
        } else if (c != ' ' || digits) {
            return false;
        }
    }
    return digits && pid == ::getpid();
}

extern "C" void ReleaseAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == NOTED && NamesThisProcess(slot.path)) {
            ::unlink(slot.path);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked until the handler returns, then delivered with the default action.
    ::raise(signal);
}

}  // namespace

bool RememberUucpLock(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= UUCP_LOCK_PATH_MAX) {
        return false;
    }
    for (Slot& slot : g_slots) {
        int expected = FREE;
        if (slot.state.compare_exchange_strong(expected, BUSY, std::memory_order_acquire)) {
            std::memcpy(slot.path, path, length + 1);
            slot.state.store(NOTED, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void ForgetUucpLock(const char* path) {
    for (Slot& slot : g_slots) {
        int expected = NOTED;
        if (!slot.state.compare_exchange_strong(expected, BUSY, std::memory_order_acquire)) {
            continue;
        }
        if (std::strcmp(slot.path, path) == 0) {
            slot.state.store(FREE, std::memory_order_release);
            return;
        }
        slot.state.store(NOTED, std::memory_order_release);
    }
}

void ReleaseUucpLocksOnSignals() {
    struct sigaction action {};
    action.sa_handler = ReleaseAndEnd;
    sigemptyset(&action.sa_mask);
    // One release at a time, whichever of the signals comes first.
    for (const int signal : RELEASING_SIGNALS) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : RELEASING_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace oskaren::platform
