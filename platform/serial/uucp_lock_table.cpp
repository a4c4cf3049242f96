#include "platform/serial/uucp_lock_table.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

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

// Sequentially consistent, both: a change that counts itself before the end is set is waited
// for, and one that counts itself after sees the end.
std::atomic<bool> g_ending{false};
std::atomic<int> g_changing{0};

// Only calls that are safe in a signal handler in these and in RemoveNotedUucpLocks.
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

UucpLockChange::UucpLockChange() {
    g_changing.fetch_add(1);
    m_allowed = !g_ending.load();
}

UucpLockChange::~UucpLockChange() {
    g_changing.fetch_sub(1);
}

void RemoveNotedUucpLocks() {
    g_ending.store(true);
    for (int waited = 0; g_changing.load() > 0 && waited < UUCP_LOCK_CHANGE_WAIT_MS; ++waited) {
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
    char path[UUCP_LOCK_PATH_MAX];
    for (const Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == NOTED && CopyPath(slot, path) &&
            NamesThisProcess(path)) {
            ::unlink(path);
        }
    }
}

}  // namespace oskaren::platform
