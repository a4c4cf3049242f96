#pragma once

// oskarenctl station -i FILE PORT...: unit after unit on each fixture port.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupStation(CLI::App& command);

}  // namespace oskaren::ctl
