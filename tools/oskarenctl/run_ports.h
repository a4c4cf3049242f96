#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "tools/oskarenctl/port_jobs.h"

namespace oskaren::ctl {

using PortJob = std::function<PortResult(const NamedPort& port, const StepReporter& step)>;

// Runs job for every port at once, each on a thread of its own, and returns the results in the
// order of ports. When progress is given (a terminal), each port keeps one line on it that
// shows its current step.
std::vector<PortResult> RunOnPorts(const std::vector<NamedPort>& ports, const PortJob& job,
                                   std::FILE* progress);

}  // namespace oskaren::ctl
