#pragma once

// oskarenctl read PORT [-o FILE]: a gateway's settings as a settings file.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupRead(CLI::App& command);

}  // namespace oskaren::ctl
