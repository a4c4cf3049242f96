#pragma once

// The process's one handler of SIGINT, SIGTERM and SIGHUP. A program that ends by one of them
// first removes the UUCP lock files it holds (other users cannot remove them from the sticky
// lock folder, and once the PID is reused they read as held), then ends by the signal's default
// action, as it would have. A program that would rather finish what it is doing takes stop
// requests: the first SIGINT or SIGTERM then only makes StopRequestFd readable.

#include <signal.h>

namespace oskaren::platform {

// Installs the handler for each of the three signals whose action is still the default; an
// ignored signal stays ignored. Called once, at the start of main, before any thread.
void OwnEndingSignals();

// From now on the first SIGINT or SIGTERM is a stop request instead of the end; the next one of
// either, and SIGHUP at any time, end the program as before. False when the self-pipe cannot
// be made.
bool TakeStopRequests();

// Readable once a stop has been requested, by a signal or by RequestStop; never drained, so
// every loop and wait sees it. -1 before TakeStopRequests.
int StopRequestFd();

// Safe in a signal handler.
void RequestStop();
bool StopRequested();

// True when the stop came within ms.
bool WaitForStopRequest(int ms);

// Holds back the three signals on this thread while it lives: code that must not be ended
// half-way (a lock file made but not yet naming this process) runs inside one, and a signal
// meanwhile is handled by another thread or once it ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

}  // namespace oskaren::platform
