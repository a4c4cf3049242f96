#pragma once

// oskarenctl defaults [-o FILE]: the window's default configuration.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupDefaults(CLI::App& command);

}  // namespace oskaren::ctl
