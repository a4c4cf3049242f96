// oskaren-virtual-gateway: a gateway on a pseudo-terminal, published as a virtual "COMn".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/com_ports.h"
#include "tools/virtual_gateway/command_line.h"
#include "tools/virtual_gateway/event_log.h"
#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/published_port.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace {

constexpr const char* PROGRAM = "oskaren-virtual-gateway";
constexpr int EXIT_CANNOT_SERVE = 1;
constexpr int EXIT_USAGE = 2;

int g_stopPipe[2] = {-1, -1};

// Only wakes the poll loop; the loop does the withdrawing.
void OnStopSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    (void)!::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

bool InstallStopSignals() {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal ends the gateway as Ctrl+C does, so its entry goes with it.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    // A reader of our output that went away must not kill us before we withdraw.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// The serving threads print too.
std::mutex g_printMutex;

void PrintLine(const std::string& line, std::FILE* log) {
    std::lock_guard lock(g_printMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (log != nullptr) {
        std::fputs(line.c_str(), log);
        std::fputc('\n', log);
        std::fflush(log);
    }
}

int CannotServe(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
    return EXIT_CANNOT_SERVE;
}

void WaitForStop() {
    pollfd stop{g_stopPipe[0], POLLIN, 0};
    while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    std::string error;
    const std::optional<tools::GatewayCommandLine> line =
        tools::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!line) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, error.c_str(), PROGRAM);
        return EXIT_USAGE;
    }
    if (line->help) {
        std::fputs(tools::UsageText().c_str(), stdout);
        return 0;
    }
    if (line->version) {
        std::fputs(tools::VersionText().c_str(), stdout);
        return 0;
    }
    if (!InstallStopSignals()) {
        return CannotServe(std::string("cannot catch signals: ") + std::strerror(errno));
    }

    std::FILE* log = nullptr;
    if (!line->logFile.empty()) {
        log = std::fopen(line->logFile.c_str(), "ae");
        if (log == nullptr) {
            return CannotServe("cannot open " + line->logFile.string() + ": " +
                               std::strerror(errno));
        }
    }
    tools::EventLog events;
    if (!line->eventsFile.empty() && !events.Open(line->eventsFile, &error)) {
        return CannotServe(error);
    }
    const tools::FixtureOptions& fixture = line->fixture;
    tools::VirtualGateway gateway(fixture.units > 0 ? tools::AbsentOptions() : line->options);
    tools::PublishedPort port(
        {line->port, line->runtimeDir.empty() ? platform::DefaultRuntimeDir() : line->runtimeDir,
         fixture},
        gateway, events, [log](const std::string& text) { PrintLine(text, log); },
        [] { OnStopSignal(0); });
    if (!port.Open(&error)) {
        return CannotServe(error);
    }
    std::string failure;
    if (fixture.units == 0) {
        port.Serve();
        WaitForStop();
    } else {
        // The port is published already: requests that come before the first unit is in place
        // wait in the line until the serving starts with its arrival, so that they meet unit 1,
        // not an empty fixture.
        tools::RunFixture(gateway, line->options, fixture, g_stopPipe[0], STDIN_FILENO,
                          [&](tools::FixtureEvent event, int unit) {
                              if (failure.empty() && !port.Heard(event, unit, &failure)) {
                                  OnStopSignal(0);
                              }
                          });
    }
    port.Close();
    if (!failure.empty()) {
        return CannotServe(failure + "; " + port.ComName() + " withdrawn");
    }
    if (port.DeviceLost()) {
        return CannotServe("the pseudo-terminal failed; " + port.ComName() + " withdrawn");
    }
    PrintLine("Stopped; " + port.ComName() + " withdrawn", log);
    events.Write(tools::StoppedFields(port.ComName()));
    if (log != nullptr) {
        std::fclose(log);
    }
    return 0;
}
