#pragma once

// oskarenctl btr RATE: the controller's bit timings for a bit rate.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupBtr(CLI::App& command);

}  // namespace oskaren::ctl
