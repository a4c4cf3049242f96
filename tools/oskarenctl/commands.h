#pragma once

// The tool's commands, one row each: adding a command is one row in commands.cpp and its runner.

#include <span>

#include "link/param_block.h"
#include "tools/oskarenctl/command_line.h"

namespace oskaren::ctl {

class Run;

struct CommandRow {
    const char* name;       // as typed, e.g. "self-test"
    const char* help;       // its line in --help
    const char* operation;  // the log's word for the command's work on a port; "" when none
    void (*arguments)(CLI::App& command, CtlOptions& options);
    int (*run)(Run& run);  // returns the exit status (see exit_codes.h)
};

// Every command, in the order --help lists them.
std::span<const CommandRow> CommandTable();

// Runs the command and returns the exit status (see exit_codes.h).
int RunCommand(const CtlOptions& options);

// What the window's Defaults button puts in the form, packed as its write would send it.
GatewaySettings WindowDefaults();

}  // namespace oskaren::ctl
