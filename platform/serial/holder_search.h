#pragma once

// Looking for other holders of devices without making an open wait for it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial/port_holders.h"

namespace oskaren::platform {

// How long a search that goes away waits for its thread to end once stopped. It ends at its
// next descriptor, in microseconds, unless a look at one hangs (a file on a network or FUSE
// file system whose server does not answer): that thread is then let go, owning all it
// touches, so that closing a port or ending the program does not hang with it.
inline constexpr int HOLDER_SEARCH_STOP_WAIT_MS = 100;

// FindPortHolders for devices, run on one thread of its own from construction, and answered
// within a limit counted from its start, which the caller sets beside the work it overlaps. The
// search ends at that limit too, so that it never costs more than the limit's time on one core.
// Going away stops the search and waits for its thread, up to HOLDER_SEARCH_STOP_WAIT_MS.
class HolderSearch {
public:
    using Clock = std::chrono::steady_clock;

    HolderSearch(std::vector<std::string> devices, HolderScope scope,
                 std::chrono::milliseconds limit);
    ~HolderSearch();
    HolderSearch(const HolderSearch&) = delete;
    HolderSearch& operator=(const HolderSearch&) = delete;

    // The holders of device once the search has finished, waiting for it no later than
    // Deadline(); nothing when it has not finished by then. A device not searched for has none.
    std::optional<std::vector<PortHolder>> HoldersBy(const std::string& device) const;
    // The same, waiting as long as the search takes: until it has looked through every process
    // or reached its deadline, when what it found by then is the answer.
    std::vector<PortHolder> Holders(const std::string& device) const;
    // Says that nobody will ask about device any more: its answer was taken, or its open ended
    // without one (a lock already named the holder, the device is missing). Once that holds for
    // every device searched for, the search stops.
    void Release(const std::string& device) const;
    Clock::time_point Deadline() const { return m_deadline; }

private:
    // What the search's thread shares with it, kept alive by a thread that was let go.
    struct State {
        explicit State(std::vector<std::string> searched);
        const std::vector<std::string> devices;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::vector<std::vector<PortHolder>> holders;
        std::vector<bool> released;  // by device; a device without a name is never asked about
        std::size_t wanted = 0;      // devices not released yet
    };

    std::vector<PortHolder> Found(const std::string& device) const;

    const Clock::time_point m_deadline;
    const std::shared_ptr<State> m_state;
    mutable std::stop_source m_stop;  // Release stops a search that nobody waits for
    std::thread m_thread;             // last, so that it starts once the rest is there
};

// Runs on the search's thread before it looks, with the search's stop token; tests stall the
// search with it past its limit. An empty function restores the plain search. Returns the
// function that was in place.
using HolderSearchHook = std::function<void(std::stop_token)>;
HolderSearchHook SetHolderSearchHook(HolderSearchHook hook);

// Widens the limit of the searches started from now on to at least limit (zero, the default,
// leaves each the limit it is given); tests that need a holder named on a loaded machine widen
// it. Returns the limit that was in place.
std::chrono::milliseconds SetHolderSearchLimit(std::chrono::milliseconds limit);

}  // namespace oskaren::platform
