#include "line/station/station.h"

#include <chrono>
#include <thread>
#include <utility>

#include "line/ports/device_watch.h"
#include "platform/serial/ending_signals.h"

namespace oskaren::line {
namespace {

using Clock = std::chrono::steady_clock;

void NoSteps(const std::string&) {}

}  // namespace

Station::Station(const StationPlan& plan, StationEvents& events, Record& record,
                 ExchangeObserverFor traceFor)
    : m_plan(plan),
      m_writePlan{plan.settings, true, plan.onlyIfDifferent},
      m_events(events),
      m_record(record),
      m_traceFor(std::move(traceFor)) {}

bool Station::CatchStopSignals() {
    // Ctrl+C or SIGTERM finishes the unit in progress, or abandons the wait; a second ends at
    // once.
    return platform::TakeStopRequests();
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
        if (platform::StopRequested()) {
            return std::nullopt;
        }
        const Clock::time_point looked = Clock::now();
        NamedPort port = ResolvePortName(name, m_plan.roots);
        if (port.device.empty()) {
            if (!present) {
                return port;
            }
            // Woken by the device's arrival; the time-out only guards against a missed event.
            if (watch.Wait(platform::StopRequestFd(), STATION_POLL_MS * 10) ==
                DeviceWatch::Woken::Stop) {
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
        if (platform::WaitForStopRequest(
                std::max(0, STATION_POLL_MS - static_cast<int>(spent.count())))) {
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
    switch (m_events.AskUnitId(name, platform::StopRequestFd(), unitId)) {
        case UnitIdAnswer::Given:
            return true;
        case UnitIdAnswer::Ended:
            platform::RequestStop();
            return false;
        case UnitIdAnswer::Stopped:
            break;
    }
    return false;
}

void Station::Count(int number, const PortResult& result, const std::string& unitId) {
    std::lock_guard lock(m_mutex);
    const bool passed = result.outcome == Outcome::Ok;
    (passed ? m_passed : m_failed) += 1;
    const StationUnit unit{number, &result, unitId, m_passed, m_failed};
    if (result.written) {
        m_events.Written(unit);
    }
    if (result.verified) {
        m_events.Verified(unit);
    }
    if (passed) {
        m_events.Passed(unit);
    } else {
        m_events.Failed(unit);
    }
    m_recordWritten &= m_record.LogUnit(m_plan.operation.c_str(), result, {number, unitId});
    if (m_plan.count > 0 && m_passed + m_failed >= m_plan.count) {
        platform::RequestStop();
    }
}

}  // namespace oskaren::line
