#pragma once

// oskarenctl ports: what each COMn stands for.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupPorts(CLI::App& command);

}  // namespace oskaren::ctl
