#include "tools/oskarenctl/commands/station_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace oskaren::ctl {
namespace {

bool Colour(int fd) {
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(fd) == 1 && (noColour == nullptr || *noColour == '\0');
}

}  // namespace

StationTerminal::StationTerminal(const Report& report, StationOutput& output)
    : m_report(report),
      m_output(output),
      m_terminal(::isatty(STDOUT_FILENO) == 1),
      m_colour(Colour(STDOUT_FILENO)) {}

bool StationTerminal::Passed(const line::StationUnit& unit) {
    return m_output.Unit(unit, m_terminal, m_colour);
}

bool StationTerminal::Failed(const line::StationUnit& unit) {
    return m_output.Unit(unit, m_terminal, m_colour);
}

void StationTerminal::Missing(const std::string& port) {
    m_report.Complain(port + " names no serial device now; waiting for it to appear");
}

void StationTerminal::Kept(const std::string& port, int number) {
    m_output.PortLine(port + ": the unit came back too soon and holds the block of #" +
                      std::to_string(number) + "; taken for it, not written again");
}

void StationTerminal::Silent(const std::string& port) {
    m_output.PortLine(port + ": a unit does not answer");
}

// One line of standard input; the line ends the unit's id.
line::UnitIdAnswer StationTerminal::AskUnitId(const std::string& port, int stopFd,
                                              std::string* unitId) {
    for (;;) {
        m_output.ScanPrompt(port);
        std::string line;
        bool tooLong = false;
        for (;;) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            if (fds[1].revents != 0) {
                return line::UnitIdAnswer::Stopped;
            }
            char byte = 0;
            // One byte at a time: what follows the line belongs to the next unit.
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                return line::UnitIdAnswer::Ended;
            }
            if (byte == '\n') {
                break;
            }
            if (byte == '\r') {
                continue;  // a scanner that ends its line with CR LF
            }
            if (line.size() >= line::UNIT_ID_MAX_CHARS || byte < 0x20 || byte > 0x7E) {
                tooLong = true;
            }
            line += byte;
        }
        if (tooLong) {
            m_report.Complain("a unit id is up to " + std::to_string(line::UNIT_ID_MAX_CHARS) +
                              " printable characters; scan it again");
            continue;
        }
        if (!line.empty()) {
            *unitId = line;
            return line::UnitIdAnswer::Given;
        }
    }
}

}  // namespace oskaren::ctl
