#pragma once

namespace oskaren::ctl {

// What the exit status tells a script; documented in oskarenctl(1). When ports fail in different
// ways, a port that could not be opened outranks a gateway failure.
inline constexpr int EXIT_ALL_OK = 0;
inline constexpr int EXIT_DIFFERENT = 1;       // diff: the gateway holds other settings
inline constexpr int EXIT_USAGE = 2;           // a bad command line; nothing opened
inline constexpr int EXIT_BAD_FILE = 3;        // the settings file cannot be read or is invalid
inline constexpr int EXIT_NOT_OPENED = 4;      // a port is missing, busy or refused
inline constexpr int EXIT_GATEWAY_FAILED = 5;  // no answer, refused or unverified write, fault
inline constexpr int EXIT_OUTPUT_FAILED = 6;   // stdout, an output, log or trace not written

}  // namespace oskaren::ctl
