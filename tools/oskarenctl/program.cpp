#include "tools/oskarenctl/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "line/ports/run_ports.h"
#include "platform/serial/ending_signals.h"
#include "platform/serial/sleep.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/report.h"

namespace oskaren::ctl {
namespace {

// A standard descriptor the tool was started without (2>&-) would be the number of the next
// file opened, the record's or a port's: complaints, and an --on-unit command's output, would be
// written into it. /dev/null takes each such number first; standard output read-only, so that
// what is printed still fails as lost, as it did on the closed descriptor.
void FillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF &&
            ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY) < 0) {
            return;
        }
    }
}

}  // namespace

int ProgramMain(int argc, char** argv) {
    FillClosedStandardDescriptors();
    // A closed pipe on standard output (station | head -1) or a file size limit then fails a
    // write, which is reported, instead of killing the tool between a gateway's write and its
    // record.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // The exchanges' fixed waits then end on time, not up to the default slack late.
    platform::UseFineTimerSlack();
    // SIGTERM, SIGHUP and Ctrl+C would otherwise leave the port's UUCP lock file behind.
    platform::OwnEndingSignals();
    line::RaiseOpenFileLimit();
    const ParsedCommandLine line = ParseCtlCommandLine(argc, argv);
    if (!line.error.empty()) {
        Report("", line.json).UsageError(line.error);
    }
    const int code = line.invocation ? RunCommand(*line.invocation) : line.exitCode;
    // Lost output fails a run that would have succeeded; a failure already has its own code.
    const bool written = StandardOutputWritten();
    return written || code != EXIT_ALL_OK ? code : EXIT_OUTPUT_FAILED;
}

}  // namespace oskaren::ctl
