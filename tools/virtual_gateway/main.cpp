// oskaren-virtual-gateway: a gateway on a pseudo-terminal, published as a virtual "COMn".

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial/com_names.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/pseudo_terminal.h"
#include "tools/virtual_gateway/command_line.h"
#include "tools/virtual_gateway/fixture.h"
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

// The fixture's thread prints too.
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

// Which unit answered, in a fixture; nothing otherwise.
std::string UnitPrefix(const oskaren::tools::FixtureOptions& fixture, int unit) {
    if (fixture.units == 0) {
        return {};
    }
    return unit == 0 ? "no unit  " : "unit " + std::to_string(unit) + "  ";
}

std::string FixtureLine(oskaren::tools::FixtureEvent event, int unit) {
    switch (event) {
        case oskaren::tools::FixtureEvent::Arrived:
            return "unit " + std::to_string(unit) + " arrives";
        case oskaren::tools::FixtureEvent::Left:
            return "unit " + std::to_string(unit) + " leaves";
        case oskaren::tools::FixtureEvent::NoMoreUnits:
            break;
    }
    return "no more units";
}

int CannotServe(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, why.c_str());
    return EXIT_CANNOT_SERVE;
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
    platform::PseudoTerminal pty = platform::PseudoTerminal::Open(&error);
    if (!pty.IsOpen()) {
        return CannotServe("cannot open a pseudo-terminal: " + error);
    }
    const std::filesystem::path runtimeDir =
        line->runtimeDir.empty() ? platform::DefaultRuntimeDir() : line->runtimeDir;
    const std::string comName = platform::ComName(line->port);
    platform::VirtualPortPublication publication(line->port, pty.SlavePath(), "virtual gateway",
                                                 runtimeDir);
    if (!publication.IsPublished()) {
        // With no folder chosen, the error names every folder tried.
        return CannotServe("cannot publish " + comName +
                           (runtimeDir.empty() ? "" : " in " + runtimeDir.string()) + ": " +
                           publication.Error());
    }

    PrintLine("Serving " + comName + " at " + pty.SlavePath(), log);
    const tools::FixtureOptions& fixture = line->fixture;
    tools::VirtualGateway gateway(fixture.units > 0 ? tools::AbsentOptions() : line->options);
    std::thread fixtureThread;
    if (fixture.units > 0) {
        // The port is published already: the requests that come before the first unit is in
        // place wait in the line until the serving starts, so that they meet unit 1, not an
        // empty fixture.
        std::promise<void> firstUnitIn;
        fixtureThread = std::thread([&gateway, &line, log, &firstUnitIn] {
            bool first = true;
            tools::RunFixture(gateway, line->options, line->fixture, g_stopPipe[0], STDIN_FILENO,
                              [log, &first, &firstUnitIn](tools::FixtureEvent event, int unit) {
                                  PrintLine(FixtureLine(event, unit), log);
                                  if (std::exchange(first, false)) {
                                      firstUnitIn.set_value();
                                  }
                              });
            if (first) {
                firstUnitIn.set_value();  // stopped before any unit came
            }
        });
        firstUnitIn.get_future().wait();
    }
    const tools::VirtualGateway::ServeEnd end = gateway.Serve(
        pty.Master(), g_stopPipe[0], [log, &fixture](const tools::GatewayExchange& exchange) {
            PrintLine(UnitPrefix(fixture, exchange.unit) + tools::FormatExchange(exchange), log);
        });
    if (fixtureThread.joinable()) {
        // A lost device ends the serving alone; the fixture waits for the stop.
        OnStopSignal(0);
        fixtureThread.join();
    }
    publication.Withdraw();
    if (end == tools::VirtualGateway::ServeEnd::DeviceLost) {
        return CannotServe("the pseudo-terminal failed; " + comName + " withdrawn");
    }
    PrintLine("Stopped; " + comName + " withdrawn", log);
    if (log != nullptr) {
        std::fclose(log);
    }
    return 0;
}
