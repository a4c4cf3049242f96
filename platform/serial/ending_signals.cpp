#include "platform/serial/ending_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/serial/serial_device.h"
#include "platform/serial/uucp_lock_table.h"

namespace oskaren::platform {
namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

int g_stopPipe[2] = {-1, -1};
std::atomic<bool> g_stopsTaken{false};
std::atomic<bool> g_stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free flags");

sigset_t EndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ENDING_SIGNALS) {
        sigaddset(&set, signal);
    }
    return set;
}

// Only calls that are safe in a signal handler from here on.
extern "C" void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    // Whichever thread the first one comes to, only it is a stop request.
    if ((signal == SIGINT || signal == SIGTERM) && g_stopsTaken.load() &&
        !g_stopSignalled.exchange(true)) {
        RequestStop();
        errno = savedErrno;
        return;
    }
    // The lines first, while their descriptors are still ours alone.
    RestoreOpenSerialLines();
    RemoveNotedUucpLocks();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked until the handler returns, then delivered with the default action.
    ::raise(signal);
}

}  // namespace

void OwnEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    // One at a time on a thread, whichever of the signals comes first.
    action.sa_mask = EndingSet();
    // The port jobs' reads and writes go on after a stop request.
    action.sa_flags = SA_RESTART;
    for (const int signal : ENDING_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

bool TakeStopRequests() {
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    g_stopsTaken.store(true);
    return true;
}

int StopRequestFd() {
    return g_stopPipe[0];
}

void RequestStop() {
    const int savedErrno = errno;
    const char byte = 1;
    // Full after many requests: readable all the same.
    (void)!::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

bool StopRequested() {
    pollfd stop{g_stopPipe[0], POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

bool WaitForStopRequest(int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return StopRequested();
        }
        pollfd stop{g_stopPipe[0], POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(left.count())) > 0) {
            return true;
        }
    }
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t ending = EndingSet();
    ::pthread_sigmask(SIG_BLOCK, &ending, &m_before);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

}  // namespace oskaren::platform
