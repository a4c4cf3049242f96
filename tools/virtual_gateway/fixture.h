#pragma once

// A fixed fixture of a production line: one published port on which units come and go, each
// with its own stored block and versions, so that a station can be tried unit after unit.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "link/param_block.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

inline constexpr int UNITS_MAX = 999;
inline constexpr std::uint32_t PRESENT_MS_MAX = 3600000;
inline constexpr std::uint32_t ABSENT_MS_MAX = 60000;
inline constexpr std::uint32_t ABSENT_MS_DEFAULT = 500;
inline constexpr std::uint32_t SWAP_WITHIN_MS_MAX = 60000;
// The line on standard input that takes the present unit out.
inline constexpr const char* NEXT_COMMAND = "next";

struct FixtureOptions {
    int units = 0;  // 0: a single gateway that never leaves
    // How long each unit stays; unset: until NEXT_COMMAND arrives.
    std::optional<std::uint32_t> presentMs;
    std::uint32_t absentMs = ABSENT_MS_DEFAULT;
    std::set<int> faultyUnits;  // the units the fault options hit; empty: every unit
    // Set: each unit leaves with its read-back reply and the next one takes the line this long
    // after it, instead of after absentMs.
    std::optional<std::uint32_t> swapWithinMs{};
    std::set<int> deadUnits{};  // present, but they never answer
    // Each unit comes on a device node of its own, as a unit with its own USB adapter does; the
    // port is withdrawn while no unit is in.
    bool newNodePerUnit = false;

    friend bool operator==(const FixtureOptions&, const FixtureOptions&) = default;
};

// Unit n's block: the factory block with firmware version 00 n (high, low byte of n) and the
// last byte of port A's acceptance code n, so that both a read and the versions tell units apart.
ParamBlock UnitBlock(int unit);

// What unit n answers with: faults when it is one of the faulty units, else a sound unit's;
// nothing at all when it is a dead unit.
GatewayOptions UnitOptions(const GatewayOptions& faults, const FixtureOptions& fixture, int unit);

// While no unit is in the fixture: requests are read and dropped, nothing is answered.
GatewayOptions AbsentOptions();

// LeftAfterReadBack: the unit left by itself with its read-back reply (swapWithinMs).
enum class FixtureEvent { Arrived, Left, LeftAfterReadBack, NoMoreUnits };
using FixtureObserver = std::function<void(FixtureEvent event, int unit)>;

// Puts units 1 to fixture.units into gateway in turn, each for presentMs, until a NEXT_COMMAND
// line on commandFd (-1: none) or until it leaves by itself after its read-back, with absentMs
// (swapWithinMs after a read-back) between them; after the last has left the fixture stays
// empty. The observer hears of each arrival once the unit is in and of each departure once it is
// out. Returns when stopFd becomes readable.
void RunFixture(VirtualGateway& gateway, const GatewayOptions& faults,
                const FixtureOptions& fixture, int stopFd, int commandFd,
                const FixtureObserver& observer);

}  // namespace oskaren::tools
