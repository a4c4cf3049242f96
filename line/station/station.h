#pragma once

// The production line's station: one loop per fixture port that waits for a unit, writes the
// settings file to it with verify, reports it, and waits until it is gone before the next.

#include "tools/oskarenctl/command_line.h"

namespace CLI {
class App;
}

namespace oskaren::ctl {

class Run;

// A unit must stay away at least this long between two units for the station to see it go.
// The presence is looked at every STATION_POLL_MS, each look a 50 ms probe, so two looks always
// fall within the absence.
inline constexpr int STATION_MIN_ABSENCE_MS = 300;
inline constexpr int STATION_POLL_MS = 100;
// A scanned unit id: printable ASCII up to this many characters.
inline constexpr std::size_t UNIT_ID_MAX_CHARS = 64;

// -i FILE, PORT..., --scan, --count N, --if-different.
void AddStationArguments(CLI::App& command, CtlOptions& options);

// Runs until --count units are done, the input of --scan ends, or SIGINT/SIGTERM; returns 0 when
// every unit passed, 5 when one failed, 3 for a refused settings file.
int RunStation(Run& run);

}  // namespace oskaren::ctl
