#pragma once

// oskarenctl btr RATE, btr BTR0 BTR1: the controller's bit timings for a bit rate, or what a
// pair of bus-timing registers gives.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupBtr(CLI::App& command);

}  // namespace oskaren::ctl
