#include "tools/oskarenctl/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/device_watch.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/port_jobs.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

using Clock = std::chrono::steady_clock;

// Readable once the station is to stop: a signal, --count reached, the end of --scan's input.
// It is never drained, so every loop and wait sees it.
int g_stopPipe[2] = {-1, -1};

void RequestStop() {
    const int savedErrno = errno;
    const char byte = 1;
    (void)!::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

void OnStopSignal(int) {
    RequestStop();
}

bool StopRequested() {
    pollfd stop{g_stopPipe[0], POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// True when the stop came within ms.
bool WaitForStop(int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return StopRequested();
        }
        pollfd stop{g_stopPipe[0], POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(left.count())) > 0) {
            return true;
        }
    }
}

bool InstallStop() {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the station at once, unit in progress or not.
    action.sa_flags = SA_RESETHAND;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

bool Colour(int fd) {
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(fd) == 1 && (noColour == nullptr || *noColour == '\0');
}

void NoSteps(const std::string&) {}

class Station {
public:
    Station(Run& run, const GatewaySettings& settings)
        : m_run(run),
          m_plan{settings, true, run.Options().onlyIfDifferent},
          m_terminal(::isatty(STDOUT_FILENO) == 1),
          m_colour(Colour(STDOUT_FILENO)) {}

    // One fixture's loop, until the stop.
    void Loop(const std::string& name) {
        DeviceWatch watch(m_run.Options().runtimeDir);
        for (;;) {
            std::optional<NamedPort> port = WaitFor(name, watch, true);
            if (!port) {
                return;
            }
            std::optional<int> number = Claim();
            if (!number) {
                return;
            }
            std::string unitId;
            if (m_run.Options().scan && !AskUnitId(name, &unitId)) {
                Unclaim();
                return;
            }
            const PortResult result = WritePort(*port, m_plan, {NoSteps, m_run.TraceFor(*port)});
            Count(*number, result, unitId);
            if (!WaitFor(name, watch, false)) {
                return;
            }
        }
    }

    int Passed() const { return m_passed; }
    int Failed() const { return m_failed; }

private:
    // Waits until the named port answers the probe (present) or no longer does; nothing when
    // the station stops first.
    std::optional<NamedPort> WaitFor(const std::string& name, DeviceWatch& watch, bool present) {
        for (;;) {
            if (StopRequested()) {
                return std::nullopt;
            }
            const Clock::time_point looked = Clock::now();
            NamedPort port = ResolvePortName(name, m_run.Roots());
            if (port.device.empty()) {
                if (!present) {
                    return port;
                }
                // Woken by the device's arrival; the time-out only guards against a missed event.
                if (watch.Wait(g_stopPipe[0], STATION_POLL_MS * 10) == DeviceWatch::Woken::Stop) {
                    return std::nullopt;
                }
                continue;
            }
            const bool answers = GatewayAnswers(port);
            if (answers == present) {
                return port;
            }
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - looked);
            if (WaitForStop(std::max(0, STATION_POLL_MS - static_cast<int>(spent.count())))) {
                return std::nullopt;
            }
        }
    }

    // The unit's running number; nothing once --count units have been started.
    std::optional<int> Claim() {
        std::lock_guard lock(m_mutex);
        const int count = m_run.Options().count;
        if (count > 0 && m_started >= count) {
            return std::nullopt;
        }
        return ++m_started;
    }
    void Unclaim() {
        std::lock_guard lock(m_mutex);
        --m_started;
    }

    // The unit's id from standard input, one line; false when the input ends or the station
    // stops first. One fixture reads at a time, so each line goes to one unit.
    bool AskUnitId(const std::string& name, std::string* unitId) {
        std::lock_guard lock(m_inputMutex);
        for (;;) {
            m_run.Reporter().ScanPrompt(name);
            std::string line;
            bool tooLong = false;
            for (;;) {
                pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    continue;
                }
                if (fds[1].revents != 0) {
                    return false;
                }
                char byte = 0;
                // One byte at a time: what follows the line belongs to the next unit.
                const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                    continue;
                }
                if (got <= 0) {
                    RequestStop();
                    return false;
                }
                if (byte == '\n') {
                    break;
                }
                if (byte == '\r') {
                    continue;  // a scanner that ends its line with CR LF
                }
                if (line.size() >= UNIT_ID_MAX_CHARS || byte < 0x20 || byte > 0x7E) {
                    tooLong = true;
                }
                line += byte;
            }
            if (tooLong) {
                m_run.Reporter().Complain("a unit id is up to " +
                                          std::to_string(UNIT_ID_MAX_CHARS) +
                                          " printable characters; scan it again");
                continue;
            }
            if (!line.empty()) {
                *unitId = line;
                return true;
            }
        }
    }

    void Count(int number, const PortResult& result, const std::string& unitId) {
        std::lock_guard lock(m_mutex);
        (result.outcome == Outcome::Ok ? m_passed : m_failed) += 1;
        m_run.Reporter().StationUnitLine({number, &result, unitId, m_passed, m_failed}, m_terminal,
                                         m_colour);
        m_run.NoteLogFailed(!m_run.Reporter().LogUnit(m_run.Options().command->operation, result,
                                                      {number, unitId}));
        const int count = m_run.Options().count;
        if (count > 0 && m_passed + m_failed >= count) {
            RequestStop();
        }
    }

    Run& m_run;
    const WritePlan m_plan;
    const bool m_terminal;
    const bool m_colour;
    std::mutex m_mutex;  // the counts, the report and the log
    std::mutex m_inputMutex;
    int m_started = 0;
    int m_passed = 0;
    int m_failed = 0;
};

}  // namespace

void AddStationArguments(CLI::App& command, CtlOptions& options) {
    AddInputOption(command, options);
    AddPorts(command, options);
    AddStrictFlag(command, options);
    command.add_flag("--scan", options.scan,
                     "ask for each unit's id on standard input (a barcode scanner and Enter)");
    command.add_option("--count", options.count, "stop after N units")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    command.add_flag("--if-different", options.onlyIfDifferent,
                     "read first and write only to units that hold other settings");
}

int RunStation(Run& run) {
    // Every unit waits until the whole file has been checked.
    const std::optional<SettingsFile> file = run.LoadFileToSend();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    if (!run.Resolve(run.Options().ports)) {
        return EXIT_USAGE;
    }
    if (!InstallStop()) {
        run.Reporter().Complain("cannot catch signals");
        return EXIT_USAGE;
    }
    Station station(run, file->settings);
    std::vector<std::thread> loops;
    for (const std::string& name : run.Options().ports) {
        loops.emplace_back([&station, name] { station.Loop(name); });
    }
    for (std::thread& loop : loops) {
        loop.join();
    }
    const int code = station.Failed() > 0 ? EXIT_GATEWAY_FAILED : EXIT_ALL_OK;
    run.Reporter().StationTotals(station.Passed(), station.Failed(), run.Finish(code));
    return run.Finish(code);
}

}  // namespace oskaren::ctl
