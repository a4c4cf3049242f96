#include "line/station/station.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "line/station/port_watch.h"
#include "platform/serial/ending_signals.h"

namespace oskaren::line {
namespace {

using Clock = std::chrono::steady_clock;

// The first reason to stop the station's own loops gave; a stop request with none is the
// ending signals' (platform/serial/ending_signals.h).
std::atomic<int> g_stopReason{static_cast<int>(StationStop::None)};
static_assert(std::atomic<int>::is_always_lock_free);

void RequestStop(StationStop reason) {
    int none = static_cast<int>(StationStop::None);
    g_stopReason.compare_exchange_strong(none, static_cast<int>(reason));
    platform::RequestStop();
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

const char* UnitRepeatName(UnitRepeat repeat) {
    switch (repeat) {
        case UnitRepeat::Retest:
            return "retest";
        case UnitRepeat::Confirmed:
            return "confirmed";
        case UnitRepeat::None:
            break;
    }
    return "";
}

StationStop Station::StopReason() {
    const auto reason = static_cast<StationStop>(g_stopReason.load());
    return reason == StationStop::None && platform::StopRequested() ? StationStop::Signal : reason;
}

Station::Station(const StationPlan& plan, StationEvents& events, Record& record,
                 ExchangeObserverFor traceFor)
    : m_plan(plan),
      m_writePlan{plan.settings,      true,         plan.onlyIfDifferent, plan.readBefore,
                  plan.unitRestartMs, plan.selfTest},
      m_events(events),
      m_record(record),
      m_traceFor(std::move(traceFor)) {}

bool Station::CatchStopSignals() {
    // Ctrl+C or SIGTERM finishes the unit in progress, or abandons the wait; a second ends at
    // once.
    g_stopReason = static_cast<int>(StationStop::None);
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

// What the station knows of a fixture port between two jobs.
struct Station::Presence {
    bool unitOn = false;              // a unit of this run is taken to be on the port
    int number = 0;                   // that unit's number
    std::optional<ParamBlock> block;  // its block as last read; none: not read
    // A read's last wait leaves the port unwatched, long enough for a swap: a unit that still
    // answers is read again at this time.
    Clock::time_point recheckAt;
    Clock::time_point restartUntil;  // its silence before this is not yet an absence
    bool identityDue = false;        // the next answer is read before it is taken for that unit
    int silentLooks = 0;             // in a row
    Clock::time_point silenceFrom;
    std::optional<Clock::time_point> occupiedSince;
    bool occupiedByDevice = false;  // a device came, rather than bytes that were no answer
    bool silenceTold = false;
    // Reads whose probe went unanswered although the looks were: the answers the looks take
    // are late replies to the looks before, and count as stray bytes until the port is quiet.
    int unansweredReads = 0;
    bool lateAnswers = false;
    bool missingTold = false;  // that the port names no device
};

// One fixture's loop, until the stop.
void Station::Loop(const std::string& name) {
    PortWatch watch(name, m_plan.roots, m_traceFor);
    Presence presence;
    // The units' commands run while the loop watches for the next unit; a stop waits for the
    // commands of the units recorded.
    std::optional<UnitCommandSlot> commands;
    if (!m_plan.onUnit.words.empty()) {
        commands.emplace(m_plan.onUnit);
    }
    m_events.Waiting(name);
    for (;;) {
        std::optional<NamedPort> port = NextUnit(watch, presence);
        if (!port) {
            return;
        }
        m_events.Seen(name);
        std::optional<int> number = Claim();
        if (!number) {
            return;
        }
        Scanned scanned;
        if (m_plan.scan && !AskUnitId(name, *number, &scanned)) {
            Unclaim();
            return;
        }
        watch.Release();
        ReasonedExchangeObserver trace = m_traceFor ? m_traceFor(*port) : nullptr;
        const PortResult result = WritePort(*port, m_writePlan, {NoSteps, trace});
        std::string recordLine;
        const bool passed = Count(*number, result, scanned, &recordLine);
        if (commands) {
            commands->Start(
                {name, *number, passed, std::move(recordLine)},
                [this, unitPort = *port](const UnitCommandInput& input, const UnitCommandEnd& end) {
                    CommandEnded(unitPort, input, end);
                });
        }
        // Watching for its absence starts with the job's end: the unit is on the port.
        const Clock::time_point now = Clock::now();
        presence = Presence{};
        presence.unitOn = true;
        presence.number = *number;
        presence.block = result.readBlock;
        presence.recheckAt = now + std::chrono::milliseconds(STATION_RECHECK_MS);
        // A unit that answered its read-back has restarted, if it does; one written but not
        // read back may still be restarting.
        const bool mayRestart = result.written && !result.verified && !result.verifySkipped;
        presence.restartUntil =
            mayRestart ? now + std::chrono::milliseconds(m_plan.unitRestartMs) : now;
    }
}

void Station::Leave(const std::string& name, Presence& presence) {
    if (presence.unitOn) {
        presence.unitOn = false;
        m_events.Gone(name);
        m_events.Waiting(name);
    }
}

void Station::Note(const char* kind, const NamedPort& port, int number,
                   const std::optional<ParamBlock>& block, const std::string& message) {
    std::lock_guard lock(m_mutex);
    if (!m_record.LogNote({kind, port, number, block, message, ++m_notes})) {
        m_recordWritten = false;
        RequestStop(StationStop::RecordFailed);
    }
}

// Reads the unit on the port: the unit just done (its block as the station left it, or the
// file's settings when it was not read), or another.
Station::Identity Station::Identify(PortWatch& watch, Presence& presence, bool tell) {
    watch.Release();
    const NamedPort port = watch.Port();
    ReasonedExchangeObserver trace = m_traceFor ? m_traceFor(port) : nullptr;
    const PortResult read = ReadPort(port, {NoSteps, trace});
    presence.recheckAt = Clock::now() + std::chrono::milliseconds(STATION_RECHECK_MS);
    if (read.outcome != Outcome::Ok) {
        // The failed read settled, leaving the port unwatched for a while: the next answer is
        // read too.
        presence.identityDue = true;
        if (read.reason == "no-answer" && ++presence.unansweredReads >= 2) {
            presence.lateAnswers = true;
            presence.identityDue = false;
            presence.unansweredReads = 0;
            Leave(port.name, presence);
        }
        return Identity::Unread;
    }
    presence.unansweredReads = 0;
    presence.identityDue = false;
    const bool same = presence.block ? *read.readBlock == *presence.block
                                     : CompareSettings(m_plan.settings, *read.settings).empty();
    if (!same) {
        return Identity::Other;
    }
    if (tell) {
        m_events.Kept(port.name, presence.number);
        Note("unit-kept", port, presence.number, read.readBlock,
             "the unit holds the block of unit #" + std::to_string(presence.number) +
                 " after too short an absence: taken for it, not written again");
    }
    return Identity::Same;
}

// Looks at the port until a unit to work on answers there: at once after a clear absence (or
// another device), after reading it when timing alone cannot tell; nothing when the station
// stops first.
std::optional<NamedPort> Station::NextUnit(PortWatch& watch, Presence& presence) {
    for (;;) {
        if (platform::StopRequested()) {
            return std::nullopt;
        }
        Look look = watch.LookOnce();
        const NamedPort& port = watch.Port();
        if (look.changed) {
            presence.lateAnswers = false;
            // Another device or none: what was on the port has gone at once, and a device that
            // came is a unit that came.
            Leave(port.name, presence);
            presence.occupiedSince =
                look.device ? std::optional<Clock::time_point>(look.end) : std::nullopt;
            presence.occupiedByDevice = look.device;
            presence.silenceTold = false;
            presence.silentLooks = 0;
        }
        if (presence.lateAnswers && look.answered) {
            look.answered = false;
            look.stray = true;
        }
        if (!look.device) {
            presence.occupiedSince.reset();
            if (!presence.missingTold) {
                presence.missingTold = true;
                m_events.Missing(port.name);
            }
            // Woken by the device's arrival; the time-out only guards against a missed event.
            if (!watch.Wait(platform::StopRequestFd(), STATION_POLL_MS * 10)) {
                return std::nullopt;
            }
            continue;
        }
        presence.missingTold = false;
        if (look.answered) {
            if (!presence.unitOn) {
                return port;
            }
            const bool shortAbsence = presence.silentLooks >= 2;
            const bool recheck = presence.block && look.end >= presence.recheckAt;
            presence.silentLooks = 0;
            if (shortAbsence || presence.identityDue || recheck) {
                if (Identify(watch, presence, shortAbsence || presence.identityDue) ==
                    Identity::Other) {
                    // Another unit in its place: the one before has gone, unseen.
                    Leave(port.name, presence);
                    return port;
                }
            }
            continue;
        }
        if (presence.silentLooks++ == 0) {
            presence.silenceFrom = look.start;
        }
        if (presence.unitOn) {
            // Silence within the unit's restart after its write does not count.
            const Clock::time_point from = std::max(presence.silenceFrom, presence.restartUntil);
            if (presence.silentLooks >= STATION_ABSENT_LOOKS &&
                look.end - from >= std::chrono::milliseconds(STATION_GONE_SILENCE_MS)) {
                Leave(port.name, presence);
                presence.silentLooks = 0;
            }
            continue;
        }
        if (look.stray && !presence.occupiedSince) {
            presence.occupiedSince = look.end;
        } else if (!look.stray) {
            // Quiet: the late replies have stopped, and bytes no longer tell of a unit.
            presence.lateAnswers = false;
            if (!presence.occupiedByDevice) {
                presence.occupiedSince.reset();
                presence.silenceTold = false;
            }
        }
        if (presence.occupiedSince && !presence.silenceTold &&
            look.end - *presence.occupiedSince >=
                std::chrono::milliseconds(STATION_SILENT_UNIT_MS)) {
            presence.silenceTold = true;
            m_events.Silent(port.name);
            Note("unit-silent", port, 0, std::nullopt, "a unit does not answer");
        }
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - look.start);
        if (!watch.Wait(platform::StopRequestFd(),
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
// time, so each answer goes to one unit. An id whose unit passed in this run is refused once, so
// that a label scanned twice is not a second unit, and taken when it is scanned again at once:
// the operator means to configure that unit again. One whose unit failed is its retest.
bool Station::AskUnitId(const std::string& name, int number, Scanned* scanned) {
    std::lock_guard lock(m_inputMutex);
    std::string refusedOnce;
    for (;;) {
        std::string unitId;
        switch (m_events.AskUnitId(name, platform::StopRequestFd(), &unitId)) {
            case UnitIdAnswer::Given:
                break;
            case UnitIdAnswer::Ended:
                RequestStop(StationStop::InputEnded);
                return false;
            case UnitIdAnswer::Stopped:
                return false;
        }
        const UnitIds::Seen seen = m_unitIds.Look(unitId);
        if (seen.state == UnitIds::State::Configuring ||
            (seen.state == UnitIds::State::Passed && unitId != refusedOnce)) {
            m_events.UnitIdRefused(name, {unitId, seen.number, seen.port});
            refusedOnce = seen.state == UnitIds::State::Passed ? unitId : "";
            continue;
        }
        scanned->unitId = unitId;
        scanned->repeatOf = seen.number;
        scanned->repeat = seen.state == UnitIds::State::Failed   ? UnitRepeat::Retest
                          : seen.state == UnitIds::State::Passed ? UnitRepeat::Confirmed
                                                                 : UnitRepeat::None;
        m_unitIds.Start(unitId, number, name);
        return true;
    }
}

// Records and tells the unit's verdict; whether it passed.
bool Station::Count(int number, const PortResult& result, const Scanned& scanned,
                    std::string* recordLine) {
    std::lock_guard lock(m_mutex);
    // The record is the gate: the verdict is shown only once the unit's line is on the disk.
    const bool recorded = m_record.LogUnit(
        m_plan.operation.c_str(), result,
        {number, scanned.unitId, UnitRepeatName(scanned.repeat), scanned.repeatOf}, recordLine);
    m_recordWritten &= recorded;
    const bool passed = result.outcome == Outcome::Ok && recorded;
    (passed ? m_passed : m_failed) += 1;
    if (!scanned.unitId.empty()) {
        m_unitIds.Finish(scanned.unitId, number, passed);
    }
    const StationUnit unit{number,   &result,  scanned.unitId, m_passed,
                           m_failed, recorded, scanned.repeat, scanned.repeatOf};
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
    return passed;
}

// A failed command is noted and told; the unit's verdict and the counts stay as they are.
void Station::CommandEnded(const NamedPort& port, const UnitCommandInput& input,
                           const UnitCommandEnd& end) {
    if (!end.Failed()) {
        return;
    }
    const std::string what = UnitCommandEndText(end, m_plan.onUnit.timeoutMs);
    Note("on-unit-failed", port, input.unitNumber, std::nullopt, "the unit's command " + what);
    std::lock_guard lock(m_mutex);
    m_events.UnitCommandFailed(input.port, input.unitNumber, what);
}

}  // namespace oskaren::line
