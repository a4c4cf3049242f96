#include "line/station/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "line/ports/device_watch.h"

namespace oskaren::line {
namespace {

using Clock = std::chrono::steady_clock;

// Readable once the station is to stop: a signal, --count reached, the end of --scan's input.
// It is never drained, so every loop and wait sees it.
int g_stopPipe[2] = {-1, -1};
// The first reason to stop; set from the signal handler too, so lock-free.
std::atomic<int> g_stopReason{static_cast<int>(StationStop::None)};
static_assert(std::atomic<int>::is_always_lock_free);

void RequestStop(StationStop reason) {
    int none = static_cast<int>(StationStop::None);
    g_stopReason.compare_exchange_strong(none, static_cast<int>(reason));
    const int savedErrno = errno;
    const char byte = 1;
    (void)!::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

void OnStopSignal(int) {
    RequestStop(StationStop::Signal);
}

bool StopRequested() {
    pollfd stop{g_stopPipe[0], POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// True when the stop came within ms.
bool WaitForStop(int ms) {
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

bool InstallStop() {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the station at once, unit in progress or not.
    action.sa_flags = SA_RESETHAND;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void NoSteps(const std::string&) {}

}  // namespace

const char* StationStopName(StationStop stop) {
    switch (stop) {
        case StationStop::CountReached:
            return "count-reached";
        case StationStop::InputEnded:
            return "input-ended";
        case StationStop::Signal:
            return "signal";
        case StationStop::RecordFailed:
            return "record-failed";
        case StationStop::OutputFailed:
            return "output-failed";
        case StationStop::None:
            break;
    }
    return "done";
}

StationStop Station::StopReason() {
    return static_cast<StationStop>(g_stopReason.load());
}

Station::Station(const StationPlan& plan, StationEvents& events, Record& record,
                 ExchangeObserverFor traceFor)
    : m_plan(plan),
      m_writePlan{plan.settings, true, plan.onlyIfDifferent},
      m_events(events),
      m_record(record),
      m_traceFor(std::move(traceFor)) {}

bool Station::CatchStopSignals() {
    return InstallStop();
}

void Station::Run(const std::vector<std::string>& ports) {
    std::vector<std::thread> loops;
    for (const std::string& name : ports) {
        loops.emplace_back([this, name] { Loop(name); });
    }
    for (std::thread& loop : loops) {
        loop.join();
    }
}

// One fixture's loop, until the stop.
void Station::Loop(const std::string& name) {
    DeviceWatch watch(m_plan.roots.runtime);
    for (;;) {
        m_events.Waiting(name);
        std::optional<NamedPort> port = WaitFor(name, watch, true);
        if (!port) {
            return;
        }
        m_events.Seen(name);
        std::optional<int> number = Claim();
        if (!number) {
            return;
        }
        std::string unitId;
        if (m_plan.scan && !AskUnitId(name, &unitId)) {
            Unclaim();
            return;
        }
        ReasonedExchangeObserver trace = m_traceFor ? m_traceFor(*port) : nullptr;
        const PortResult result = WritePort(*port, m_writePlan, {NoSteps, trace});
        Count(*number, result, unitId);
        if (!WaitFor(name, watch, false)) {
            return;
        }
        m_events.Gone(name);
    }
}

// Waits until the named port answers the probe (present) or no longer does; nothing when the
// station stops first.
std::optional<NamedPort> Station::WaitFor(const std::string& name, DeviceWatch& watch,
                                          bool present) {
    for (;;) {
        if (StopRequested()) {
            return std::nullopt;
        }
        const Clock::time_point looked = Clock::now();
        NamedPort port = ResolvePortName(name, m_plan.roots);
        if (port.device.empty()) {
            if (!present) {
                return port;
            }
            // Woken by the device's arrival; the time-out only guards against a missed event.
            if (watch.Wait(g_stopPipe[0], STATION_POLL_MS * 10) == DeviceWatch::Woken::Stop) {
                return std::nullopt;
            }
            continue;
        }
        const bool answers = GatewayAnswers(port);
        if (answers == present) {
            return port;
        }
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - looked);
        if (WaitForStop(std::max(0, STATION_POLL_MS - static_cast<int>(spent.count())))) {
            return std::nullopt;
        }
    }
}

// The unit's running number; nothing once --count units have been started.
std::optional<int> Station::Claim() {
    std::lock_guard lock(m_mutex);
    if (m_plan.count > 0 && m_started >= m_plan.count) {
        return std::nullopt;
    }
    return ++m_started;
}

void Station::Unclaim() {
    std::lock_guard lock(m_mutex);
    --m_started;
}

// The unit's id; false when the input ends or the station stops first. One fixture asks at a
// time, so each answer goes to one unit.
bool Station::AskUnitId(const std::string& name, std::string* unitId) {
    std::lock_guard lock(m_inputMutex);
    switch (m_events.AskUnitId(name, g_stopPipe[0], unitId)) {
        case UnitIdAnswer::Given:
            return true;
        case UnitIdAnswer::Ended:
            RequestStop(StationStop::InputEnded);
            return false;
        case UnitIdAnswer::Stopped:
            break;
    }
    return false;
}

void Station::Count(int number, const PortResult& result, const std::string& unitId) {
    std::lock_guard lock(m_mutex);
    // The record is the gate: the verdict is shown only once the unit's line is on the disk.
    const bool recorded = m_record.LogUnit(m_plan.operation.c_str(), result, {number, unitId});
    m_recordWritten &= recorded;
    const bool passed = result.outcome == Outcome::Ok && recorded;
    (passed ? m_passed : m_failed) += 1;
    const StationUnit unit{number, &result, unitId, m_passed, m_failed, recorded};
    if (result.written) {
        m_events.Written(unit);
    }
    if (result.verified) {
        m_events.Verified(unit);
    }
    const bool shown = passed ? m_events.Passed(unit) : m_events.Failed(unit);
    if (!recorded) {
        RequestStop(StationStop::RecordFailed);
    } else if (!shown) {
        RequestStop(StationStop::OutputFailed);
    } else if (m_plan.count > 0 && m_passed + m_failed >= m_plan.count) {
        RequestStop(StationStop::CountReached);
    }
}

}  // namespace oskaren::line
