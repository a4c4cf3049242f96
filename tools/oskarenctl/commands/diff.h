#pragma once

// oskarenctl diff FILE PORT...: what differs between a settings file and gateways.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupDiff(CLI::App& command);

}  // namespace oskaren::ctl
