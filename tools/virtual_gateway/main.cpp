// oskaren-virtual-gateway: a gateway on a pseudo-terminal, published as a virtual "COMn".

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial/com_ports.h"
#include "tools/virtual_gateway/command_line.h"
#include "tools/virtual_gateway/event_log.h"
#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/served_node.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace {

constexpr const char* PROGRAM = "oskaren-virtual-gateway";
constexpr int EXIT_CANNOT_SERVE = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* NODE_DESCRIPTION = "virtual gateway";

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

// device: the node a unit arrives on, when each unit has its own; else empty.
std::string FixtureLine(oskaren::tools::FixtureEvent event, int unit, const std::string& device) {
    switch (event) {
        case oskaren::tools::FixtureEvent::Arrived:
            return "unit " + std::to_string(unit) + " arrives" +
                   (device.empty() ? "" : " at " + device);
        case oskaren::tools::FixtureEvent::Left:
            return "unit " + std::to_string(unit) + " leaves";
        case oskaren::tools::FixtureEvent::LeftAfterReadBack:
            return "unit " + std::to_string(unit) + " leaves after its read-back";
        case oskaren::tools::FixtureEvent::NoMoreUnits:
            break;
    }
    return "no more units";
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

// The published port and the node behind it: one for the whole run, or with
// --new-node-per-unit a new one for each unit, opened while the one before still exists so
// that its path differs.
class Port {
public:
    Port(const oskaren::tools::GatewayCommandLine& line, std::FILE* log,
         oskaren::tools::EventLog& events, oskaren::tools::VirtualGateway& gateway)
        : m_line(line),
          m_log(log),
          m_events(events),
          m_gateway(gateway),
          m_runtimeDir(line.runtimeDir.empty() ? oskaren::platform::DefaultRuntimeDir()
                                               : line.runtimeDir),
          m_comName("COM" + std::to_string(line.port)) {}

    const std::string& ComName() const { return m_comName; }
    bool DeviceLost() const { return m_lost; }

    // The first node, published; not served yet.
    bool Open(std::string* error) {
        std::string why;
        m_node = oskaren::tools::ServedNode::Open(&why);
        if (!m_node) {
            *error = "cannot open a pseudo-terminal: " + why;
            return false;
        }
        if (!Publish(error)) {
            return false;
        }
        PrintLine("Serving " + m_comName + " at " + m_node->Device(), m_log);
        m_events.Write(oskaren::tools::ServingFields(m_comName, m_node->Device()));
        return true;
    }

    // A unit is in: its node is published (a new one when each unit has its own) and served.
    bool Arrived(int unit, std::string* error) {
        if (m_next) {
            m_node = std::move(m_next);
            if (!Publish(error)) {
                return false;
            }
        }
        const std::string& device = m_node->Device();
        PrintLine(FixtureLine(oskaren::tools::FixtureEvent::Arrived, unit,
                              m_line.fixture.newNodePerUnit ? device : ""),
                  m_log);
        m_events.Write(oskaren::tools::ArrivalFields(unit, device, m_gateway.Block()));
        Serve();
        return true;
    }

    // A unit is out; with a node per unit its node goes with it.
    bool Left(oskaren::tools::FixtureEvent event, int unit, std::string* error) {
        const std::string device = m_node ? m_node->Device() : "";
        if (m_line.fixture.newNodePerUnit) {
            if (unit < m_line.fixture.units) {
                std::string why;
                m_next = oskaren::tools::ServedNode::Open(&why);
                if (!m_next) {
                    *error = "cannot open a pseudo-terminal: " + why;
                    return false;
                }
            }
            m_node.reset();
        }
        PrintLine(FixtureLine(event, unit, ""), m_log);
        m_events.Write(oskaren::tools::DepartureFields(
            unit, device, event == oskaren::tools::FixtureEvent::LeftAfterReadBack));
        return true;
    }

    // What the fixture tells; false (and error set) when the port cannot follow.
    bool Heard(oskaren::tools::FixtureEvent event, int unit, std::string* error) {
        switch (event) {
            case oskaren::tools::FixtureEvent::Arrived:
                return Arrived(unit, error);
            case oskaren::tools::FixtureEvent::Left:
            case oskaren::tools::FixtureEvent::LeftAfterReadBack:
                return Left(event, unit, error);
            case oskaren::tools::FixtureEvent::NoMoreUnits:
                break;
        }
        PrintLine(FixtureLine(event, unit, ""), m_log);
        m_events.Write(oskaren::tools::NoMoreUnitsFields());
        return true;
    }

    void Serve() {
        if (!m_node || m_node->IsServing()) {
            return;
        }
        m_node->Serve(
            m_gateway,
            [this, device = m_node->Device()](const oskaren::tools::GatewayExchange& exchange) {
                PrintLine(UnitPrefix(m_line.fixture, exchange.unit) +
                              oskaren::tools::FormatExchange(exchange),
                          m_log);
                m_events.Write(oskaren::tools::ExchangeFields(exchange, device));
            },
            [this] {
                m_lost = true;
                OnStopSignal(0);
            });
    }

    // Stops serving and withdraws the port.
    void Close() {
        m_node.reset();
        m_next.reset();
    }

private:
    bool Publish(std::string* error) {
        if (m_node->Publish(m_line.port, m_runtimeDir, NODE_DESCRIPTION, error)) {
            return true;
        }
        // With no folder chosen, the error names every folder tried.
        *error = "cannot publish " + m_comName +
                 (m_runtimeDir.empty() ? "" : " in " + m_runtimeDir.string()) + ": " + *error;
        return false;
    }

    const oskaren::tools::GatewayCommandLine& m_line;
    std::FILE* m_log;
    oskaren::tools::EventLog& m_events;
    oskaren::tools::VirtualGateway& m_gateway;
    const std::filesystem::path m_runtimeDir;
    const std::string m_comName;
    std::unique_ptr<oskaren::tools::ServedNode> m_node;
    std::unique_ptr<oskaren::tools::ServedNode> m_next;
    std::atomic<bool> m_lost = false;
};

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
    Port port(*line, log, events, gateway);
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
