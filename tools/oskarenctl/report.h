#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/oskarenctl/port_jobs.h"

namespace oskaren::ctl {

// 0 when every port succeeded, else the exit code of the worst failure (see exit_codes.h).
int ExitCodeOf(const std::vector<PortResult>& results);

// "ok", "different", "not-opened" or "gateway-failed".
const char* OutcomeName(Outcome outcome);

// "COM3 (/dev/ttyUSB0): written and verified", then one indented line per difference.
std::string PortText(const PortResult& result);

// The port's entry in --json output.
nlohmann::ordered_json PortJson(const PortResult& result);

// One line of the production log: time, operation (probe, self-test, read, write, diff), port,
// device, USB serial number, versions and result; no trailing newline.
std::string LogLine(const std::string& operation, const PortResult& result,
                    std::chrono::system_clock::time_point when);

// Two version bytes as the settings file writes them, e.g. "0102".
std::string VersionText(const std::array<std::uint8_t, 2>& version);

}  // namespace oskaren::ctl
