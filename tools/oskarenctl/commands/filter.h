#pragma once

// oskarenctl filter explain|make: acceptance codes and masks.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupFilter(CLI::App& command);

}  // namespace oskaren::ctl
