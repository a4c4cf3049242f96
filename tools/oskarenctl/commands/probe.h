#pragma once

// oskarenctl probe PORT...: whether a gateway answers on each port.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupProbe(CLI::App& command);

}  // namespace oskaren::ctl
