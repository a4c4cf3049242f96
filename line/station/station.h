#pragma once

// The production line's station: one loop per fixture port that waits for a unit, writes the
// settings file to it with verify, records it, and waits until it is gone before the next. It
// prints nothing: its front end hears each step as an event.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "line/ports/port_jobs.h"
#include "line/ports/port_lookup.h"
#include "line/ports/run_ports.h"
#include "line/record/record.h"
#include "line/station/unit_command.h"
#include "line/station/unit_ids.h"
#include "link/protocol.h"

namespace oskaren::line {

class PortWatch;

// A unit must stay away at least this long between two units for the station to see it go by
// timing alone; a shorter absence makes the station read the unit before it writes it.
inline constexpr int STATION_MIN_ABSENCE_MS = 300;
// While no unit is on the port, it is looked at this often.
inline constexpr int STATION_POLL_MS = 100;
// One look: the probe's wait and the look for further bytes after it. While a unit is on the
// port the looks follow one another without a pause, so that its absence is seen densely.
inline constexpr int STATION_LOOK_MS = static_cast<int>(PROBE_WAIT_MS + FURTHER_LOOK_MS);
// A unit is gone once this many looks in a row, spanning at least STATION_GONE_SILENCE_MS, had
// no answer: a lost reply or two is not an absence.
inline constexpr int STATION_ABSENT_LOOKS = 4;
inline constexpr int STATION_GONE_SILENCE_MS = STATION_MIN_ABSENCE_MS - 2 * STATION_LOOK_MS;
// Wherever an absence of the minimum begins, it holds that many whole looks after the one it
// cuts into...
static_assert((STATION_ABSENT_LOOKS + 1) * STATION_LOOK_MS <= STATION_MIN_ABSENCE_MS);
// ...and they span the silence asked for, which fewer looks never do, however quick they are.
static_assert(STATION_ABSENT_LOOKS * STATION_LOOK_MS >= STATION_GONE_SILENCE_MS);
static_assert((STATION_ABSENT_LOOKS - 1) * static_cast<int>(PROBE_WAIT_MS) <
              STATION_GONE_SILENCE_MS);
static_assert(STATION_POLL_MS >= STATION_LOOK_MS);
// A unit that still answers this long after its job, or after the last read, is read again: a
// swap within a read's last wait, when the port is not looked at, shows as another block.
inline constexpr int STATION_RECHECK_MS = 1000;
// --unit-restart's default: a gateway applying new CAN settings was seen silent for 800 ms after
// acknowledging the write. Its silence within this is not yet an absence.
inline constexpr int STATION_UNIT_RESTART_MS = 1000;
// A port occupied (a device that came, bytes that were no answer) but silent this long is told.
inline constexpr int STATION_SILENT_UNIT_MS = 3000;
// A scanned unit id: printable ASCII up to this many characters.
inline constexpr std::size_t UNIT_ID_MAX_CHARS = 64;

// A scanned id that an earlier unit of the run had.
enum class UnitRepeat {
    None,       // a new id, or none scanned
    Retest,     // that unit failed: this is its retest, taken at once
    Confirmed,  // that unit passed: the id was refused once and scanned again at once
};

// "retest", "confirmed"; "" for None.
const char* UnitRepeatName(UnitRepeat repeat);

// One unit as the station reports it.
struct StationUnit {
    int number = 0;
    const PortResult* result = nullptr;
    std::string unitId;
    int passed = 0;  // the totals with this unit counted
    int failed = 0;
    // Its record line is on the disk. A unit without one counts as failed, whatever its
    // gateway did: nothing proves what it holds.
    bool recorded = true;
    UnitRepeat repeat = UnitRepeat::None;
    int repeatOf = 0;  // the earlier unit of its id; 0 with None
};

// A scanned id refused for the unit at hand, which is asked for again.
struct RefusedUnitId {
    std::string unitId;
    int number = 0;  // the unit of this run that has it
    // Where that unit is being configured now; empty when it passed, and scanning the same id
    // again at once configures this unit again.
    std::string configuringOn;
};

// Why the station ended; the first reason wins.
enum class StationStop {
    None,
    CountReached,  // --count units are done
    InputEnded,    // --scan's input has ended
    Signal,        // SIGINT or SIGTERM
    RecordFailed,  // a unit's record line could not be written
    OutputFailed,  // the front end could not show a unit
};

// "count-reached", "input-ended", "signal", "record-failed", "output-failed"; "done" for None.
const char* StationStopName(StationStop stop);

// How asking for a unit's id came out.
enum class UnitIdAnswer {
    Given,    // the id is set
    Stopped,  // the station is stopping
    Ended,    // the input has ended: no more units
};

// What the station tells its front end, each from the thread of the fixture's loop. The unit
// events of one unit come in order (written, verified, then passed or failed), those of
// different units never interleave.
class StationEvents {
public:
    virtual ~StationEvents() = default;
    // The fixture port waits for a unit to answer.
    virtual void Waiting(const std::string& port) = 0;
    // The port names no device (yet): the station waits for it to appear.
    virtual void Missing(const std::string& port) = 0;
    // A unit answers on the port.
    virtual void Seen(const std::string& port) = 0;
    // With --scan: the unit's id, waiting on stopFd too. One fixture asks at a time.
    virtual UnitIdAnswer AskUnitId(const std::string& port, int stopFd, std::string* unitId) = 0;
    // The id given is another unit's of this run; the id is asked for again.
    virtual void UnitIdRefused(const std::string& port, const RefusedUnitId& refused) = 0;
    virtual void Written(const StationUnit& unit) = 0;
    virtual void Verified(const StationUnit& unit) = 0;
    // The unit's verdict, told once its record line is on the disk. False: the front end can
    // show no more units (a closed pipe, a full disk), so the station stops before the next.
    virtual bool Passed(const StationUnit& unit) = 0;
    virtual bool Failed(const StationUnit& unit) = 0;
    // The unit has gone from the port.
    virtual void Gone(const std::string& port) = 0;
    // A unit that came back after too short an absence, or was found on the port after its
    // job, holds the block the station left it with: taken for the unit just done (number), not
    // written and not counted again.
    virtual void Kept(const std::string& port, int number) = 0;
    // Something is on the port (a device came, bytes that were no answer) but it has not
    // answered for STATION_SILENT_UNIT_MS.
    virtual void Silent(const std::string& port) = 0;
    // The unit's command (StationPlan::onUnit) failed, as UnitCommandEndText words it, e.g.
    // "exited with status 2"; told from the command's own thread once its note is recorded.
    virtual void UnitCommandFailed(const std::string& port, int number,
                                   const std::string& what) = 0;
};

struct StationPlan {
    GatewaySettings settings;
    bool onlyIfDifferent = false;
    bool scan = false;  // ask for each unit's id
    int count = 0;      // stop after this many units; 0: until stopped
    platform::PortRoots roots;
    std::string operation;  // the record's word for the work on a unit
    int unitRestartMs = STATION_UNIT_RESTART_MS;
    bool readBefore = false;  // read each unit's block before the write, for the record
    bool selfTest = false;    // the channel self-test after the verify, in the same open
    // Run for each unit once its record line is on the disk, whatever its verdict; no words:
    // none. Its failure is noted, and changes no verdict.
    UnitCommandPlan onUnit = {};
};

class Station {
public:
    // record holds the record's lines, when open; traceFor gives each port's trace observer.
    Station(const StationPlan& plan, StationEvents& events, Record& record,
            ExchangeObserverFor traceFor);

    // Catches SIGINT and SIGTERM to stop the station; false when they cannot be caught.
    static bool CatchStopSignals();

    // Runs one loop per port until --count units are done, the input of --scan ends, or a
    // signal; returns when every loop has ended.
    void Run(const std::vector<std::string>& ports);

    int Passed() const { return m_passed; }
    int Failed() const { return m_failed; }
    // False once the record could not be written.
    bool RecordWritten() const { return m_recordWritten; }
    // Why the station ended; None while it runs, or when it ran out of ports.
    static StationStop StopReason();

private:
    struct Presence;
    enum class Identity { Same, Other, Unread };

    void Loop(const std::string& name);
    std::optional<NamedPort> NextUnit(PortWatch& watch, Presence& presence);
    Identity Identify(PortWatch& watch, Presence& presence, bool tell);
    void Leave(const std::string& name, Presence& presence);
    void Note(const char* kind, const NamedPort& port, int number,
              const std::optional<ParamBlock>& block, const std::string& message);
    std::optional<int> Claim();
    void Unclaim();
    struct Scanned {
        std::string unitId;
        UnitRepeat repeat = UnitRepeat::None;
        int repeatOf = 0;
    };
    bool AskUnitId(const std::string& name, int number, Scanned* scanned);
    bool Count(int number, const PortResult& result, const Scanned& scanned,
               std::string* recordLine);
    void CommandEnded(const NamedPort& port, const UnitCommandInput& input,
                      const UnitCommandEnd& end);

    const StationPlan m_plan;
    const WritePlan m_writePlan;
    StationEvents& m_events;
    Record& m_record;
    const ExchangeObserverFor m_traceFor;
    std::mutex m_mutex;  // the counts, the events of a unit and the record
    std::mutex m_inputMutex;
    UnitIds m_unitIds;
    int m_started = 0;
    int m_passed = 0;
    int m_failed = 0;
    int m_notes = 0;
    bool m_recordWritten = true;
};

}  // namespace oskaren::line
