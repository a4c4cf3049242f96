#include "tools/virtual_gateway/fixture.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

#include "link/protocol.h"

namespace oskaren::tools {
namespace {

using Clock = std::chrono::steady_clock;

enum class Woken { Stop, Next, Timeout, LeftByItself };

// Reads commands from a descriptor, line by line; a line longer than any command is dropped.
class CommandReader {
public:
    explicit CommandReader(int fd) : m_fd(fd) {}

    int Fd() const { return m_fd; }

    // Takes what is readable; true when a NEXT_COMMAND line came. End of input stops reading.
    bool TakeNext() {
        char chunk[256];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            return false;
        }
        // poll ignores a negative descriptor. A closed input would otherwise stay readable and
        // keep Wait spinning.
        if (got <= 0) {
            m_fd = -1;
            return false;
        }
        bool next = false;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                // The excess is dropped, and the 64 characters kept can no longer equal
                // NEXT_COMMAND.
                if (m_line.size() < LINE_MAX_CHARS) {
                    m_line += chunk[i];
                }
                continue;
            }
            // Several commands in one read count as one: "next\nnext\n" takes out a single unit.
            next = next || m_line == NEXT_COMMAND;
            m_line.clear();
        }
        return next;
    }

private:
    static constexpr std::size_t LINE_MAX_CHARS = 64;
    int m_fd;
    std::string m_line;
};

// Waits for the stop, a NEXT_COMMAND (only when takeNext), the departure of present (when given)
// or the time-out (none: unset).
Woken Wait(int stopFd, CommandReader& commands, bool takeNext,
           std::optional<std::uint32_t> timeoutMs, VirtualGateway* gateway = nullptr,
           int present = 0) {
    const std::optional<Clock::time_point> deadline =
        timeoutMs ? std::optional(Clock::now() + std::chrono::milliseconds(*timeoutMs))
                  : std::nullopt;
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return Woken::Timeout;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd fds[3] = {{stopFd, POLLIN, 0},
                         {commands.Fd(), POLLIN, 0},
                         {gateway != nullptr ? gateway->DepartureFd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) {
            return Woken::Stop;
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            return Woken::Stop;
        }
        // Commands while the fixture is empty are read and dropped: there is nothing to take out.
        if (fds[1].revents != 0 && commands.TakeNext() && takeNext) {
            return Woken::Next;
        }
        if (fds[2].revents != 0 && gateway->TakeDeparture(present)) {
            return Woken::LeftByItself;
        }
    }
}

}  // namespace

ParamBlock UnitBlock(int unit) {
    ParamBlock block = DefaultGatewayBlock();
    // Unit 300 is 0x012C and gives the bytes 01 and 2C.
    block[FW_VERSION_OFFSET] = static_cast<std::uint8_t>(unit >> 8);
    block[FW_VERSION_OFFSET + 1] = static_cast<std::uint8_t>(unit);
    // Holds the low byte only, so units 44 and 300 share it and differ in the version bytes.
    block[PORT_A_OFFSET + RECORD_CODE + 3] = static_cast<std::uint8_t>(unit);
    return block;
}

GatewayOptions UnitOptions(const GatewayOptions& faults, const FixtureOptions& fixture, int unit) {
    if (fixture.deadUnits.contains(unit)) {
        return {.unit = unit, .presence = Presence::Dead};
    }
    const bool faulty = fixture.faultyUnits.empty() || fixture.faultyUnits.contains(unit);
    GatewayOptions options = faulty ? faults : GatewayOptions{};
    options.unit = unit;
    options.leavesAfterReadBack = fixture.swapWithinMs.has_value();
    return options;
}

GatewayOptions AbsentOptions() {
    return {.presence = Presence::Empty};
}

void RunFixture(VirtualGateway& gateway, const GatewayOptions& faults,
                const FixtureOptions& fixture, int stopFd, int commandFd,
                const FixtureObserver& observer) {
    CommandReader commands(commandFd);
    for (int unit = 1; unit <= fixture.units; ++unit) {
        gateway.Replace(UnitOptions(faults, fixture, unit), UnitBlock(unit));
        observer(FixtureEvent::Arrived, unit);
        const Woken left = Wait(stopFd, commands, true, fixture.presentMs, &gateway, unit);
        if (left == Woken::Stop) {
            return;
        }
        gateway.Replace(AbsentOptions(), gateway.Block());
        const bool swapped = left == Woken::LeftByItself;
        observer(swapped ? FixtureEvent::LeftAfterReadBack : FixtureEvent::Left, unit);
        const std::uint32_t absentMs = swapped ? *fixture.swapWithinMs : fixture.absentMs;
        if (unit < fixture.units && Wait(stopFd, commands, false, absentMs) == Woken::Stop) {
            return;
        }
    }
    observer(FixtureEvent::NoMoreUnits, 0);
    Wait(stopFd, commands, false, std::nullopt);
}

}  // namespace oskaren::tools
