#pragma once

// oskarenctl self-test PORT...: each gateway's channel self-test.

#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

Runner SetupSelfTest(CLI::App& command);

}  // namespace oskaren::ctl
