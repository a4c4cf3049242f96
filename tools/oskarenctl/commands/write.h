#pragma once

// oskarenctl write -i FILE PORT...: a settings file written to each gateway.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupWrite(CLI::App& command);

}  // namespace oskaren::ctl
