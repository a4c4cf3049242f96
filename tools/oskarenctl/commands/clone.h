#pragma once

// oskarenctl clone SOURCE TARGET...: one gateway's settings written to others.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupClone(CLI::App& command);

}  // namespace oskaren::ctl
