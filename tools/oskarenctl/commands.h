#pragma once

#include "link/param_block.h"
#include "tools/oskarenctl/command_line.h"

namespace oskaren::ctl {

// Runs the command and returns the exit status (see exit_codes.h).
int RunCommand(const CtlOptions& options);

// What the window's Defaults button puts in the form, packed as its write would send it.
GatewaySettings WindowDefaults();

}  // namespace oskaren::ctl
