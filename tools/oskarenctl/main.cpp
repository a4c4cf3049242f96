// oskarenctl: the gateway's configuration from the command line, for many gateways at once.

#include "platform/serial/sleep.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/run_ports.h"

int main(int argc, char** argv) {
    // The exchanges' fixed waits then end on time, not up to the default slack late.
    oskaren::platform::UseFineTimerSlack();
    oskaren::ctl::RaiseOpenFileLimit();
    const oskaren::ctl::ParsedCommandLine line = oskaren::ctl::ParseCtlCommandLine(argc, argv);
    if (!line.options) {
        return line.exitCode;
    }
    return oskaren::ctl::RunCommand(*line.options);
}
