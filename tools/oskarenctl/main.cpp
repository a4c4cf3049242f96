// oskarenctl: the gateway's configuration from the command line, for many gateways at once.

#include <signal.h>

#include "line/ports/run_ports.h"
#include "platform/serial/sleep.h"
#include "platform/serial/uucp_lock_table.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/report.h"

int main(int argc, char** argv) {
    // A closed pipe on standard output (station | head -1) or a file size limit then fails a
    // write, which is reported, instead of killing the tool between a gateway's write and its
    // record.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // The exchanges' fixed waits then end on time, not up to the default slack late.
    oskaren::platform::UseFineTimerSlack();
    // SIGTERM, SIGHUP and Ctrl+C would otherwise leave the port's UUCP lock file behind.
    oskaren::platform::ReleaseUucpLocksOnSignals();
    oskaren::line::RaiseOpenFileLimit();
    const oskaren::ctl::ParsedCommandLine line = oskaren::ctl::ParseCtlCommandLine(argc, argv);
    if (!line.error.empty()) {
        oskaren::ctl::Report("", line.json).UsageError(line.error);
    }
    const int code = line.invocation ? oskaren::ctl::RunCommand(*line.invocation) : line.exitCode;
    // Lost output fails a run that would have succeeded; a failure already has its own code.
    const bool written = oskaren::ctl::StandardOutputWritten();
    return written || code != oskaren::ctl::EXIT_ALL_OK ? code : oskaren::ctl::EXIT_OUTPUT_FAILED;
}
