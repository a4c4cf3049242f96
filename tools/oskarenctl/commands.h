#pragma once

// The tool's commands, one row each. Adding a command is a file in commands/ (its options, its
// Setup and its runner) and one row in commands.cpp; help, the completion and the manual's
// command list are checked against this table.

#include <functional>
#include <span>

#include "link/param_block.h"

namespace CLI {
class App;
}

namespace oskaren::ctl {

class Run;
struct Invocation;

// A command bound to its parsed options; returns the exit status (see exit_codes.h).
using Runner = std::function<int(Run& run)>;

struct CommandRow {
    const char* name;       // as typed, e.g. "self-test"
    const char* alias;      // another spelling people type, e.g. "selftest"; "" when none
    const char* help;       // its line in --help
    const char* operation;  // the log's word for the command's work on a port; "" when none
    // Adds the command's operands and options to command, bound to an options struct of its
    // own, and returns what runs the command with them once they are parsed.
    Runner (*setup)(CLI::App& command);
};

// Every command, in the order --help lists them.
std::span<const CommandRow> CommandTable();

// Runs the command and returns the exit status (see exit_codes.h).
int RunCommand(const Invocation& invocation);

// What the window's Defaults button puts in the form, packed as its write would send it.
GatewaySettings WindowDefaults();

}  // namespace oskaren::ctl
