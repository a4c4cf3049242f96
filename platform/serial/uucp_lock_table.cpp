#include "platform/serial/uucp_lock_table.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/serial/serial_device.h"

namespace oskaren::platform {
namespace {

// A slot is claimed (BUSY) while its path is written and while it is freed, never while it is
// merely compared: the handler passes over a BUSY slot, so a slot that is only looked at must
// stay NOTED. Its characters are atomic because they are read while another thread may be
// writing them into a slot that was freed and claimed again meanwhile.
enum SlotState : int { FREE, BUSY, NOTED };

struct Slot {
    std::atomic<int> state{FREE};
    std::atomic<char> path[UUCP_LOCK_PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");
static_assert(std::atomic<char>::is_always_lock_free, "the handler needs lock-free paths");

Slot g_slots[UUCP_LOCK_TABLE_SIZE];

constexpr int RELEASING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// Only calls that are safe in a signal handler from here on.
bool SamePath(const Slot& slot, const char* path) {
    for (std::size_t i = 0; i < UUCP_LOCK_PATH_MAX; ++i) {
        const char c = slot.path[i].load(std::memory_order_relaxed);
        if (c != path[i]) {
            return false;
        }
        if (c == '\0') {
            return true;
        }
    }
    return false;
}

// False when the slot's path has no end, as one being rewritten may not.
bool CopyPath(const Slot& slot, char (&path)[UUCP_LOCK_PATH_MAX]) {
    for (std::size_t i = 0; i < UUCP_LOCK_PATH_MAX; ++i) {
        path[i] = slot.path[i].load(std::memory_order_relaxed);
        if (path[i] == '\0') {
            return true;
        }
    }
    return false;
}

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
    // The lines first, while their descriptors are still ours alone.
    RestoreOpenSerialLines();
    char path[UUCP_LOCK_PATH_MAX];
    for (const Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == NOTED && CopyPath(slot, path) &&
            NamesThisProcess(path)) {
            ::unlink(path);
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
            for (std::size_t i = 0; i <= length; ++i) {
                slot.path[i].store(path[i], std::memory_order_relaxed);
            }
            slot.state.store(NOTED, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void ForgetUucpLock(const char* path) {
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != NOTED || !SamePath(slot, path)) {
            continue;
        }
        int expected = NOTED;
        if (!slot.state.compare_exchange_strong(expected, BUSY, std::memory_order_acquire)) {
            continue;
        }
        // Freed and noted again by another thread between the look and the claim: compared
        // again, now that it stands still.
        if (SamePath(slot, path)) {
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
