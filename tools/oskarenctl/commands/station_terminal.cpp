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

bool Blank(char byte) {
    return byte == ' ' || byte == '\t';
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

void StationTerminal::Waiting(const std::string& port) {
    m_output.PortEvent("waiting", port);
}

void StationTerminal::Missing(const std::string& port) {
    m_report.Complain(port + " names no serial device now; waiting for it to appear");
    m_output.PortEvent("missing", port);
}

void StationTerminal::Kept(const std::string& port, int number) {
    m_output.PortLine(port + ": the unit came back too soon and holds the block of #" +
                      std::to_string(number) + "; taken for it, not written again");
    m_output.PortEvent("kept", port, {{"unit", number}});
}

void StationTerminal::Silent(const std::string& port) {
    m_output.PortLine(port + ": a unit does not answer");
    m_output.PortEvent("silent", port);
}

void StationTerminal::UnitCommandFailed(const std::string& port, int number,
                                        const std::string& what) {
    m_report.Complain(port + ": --on-unit for unit #" + std::to_string(number) + " " + what);
    m_output.PortEvent("on-unit-failed", port, {{"unit", number}, {"message", what}});
}

void StationTerminal::UnitIdRefused(const std::string& port, const line::RefusedUnitId& refused) {
    m_output.UnitIdRefused(port, refused);
}

// One line of standard input; the line ends the unit's id. Blanks (space, tab) around the id
// are a scanner's padding or a hand's, not the id's: they are trimmed, and a line of blanks
// alone is asked again, as an empty one is.
line::UnitIdAnswer StationTerminal::AskUnitId(const std::string& port, int stopFd,
                                              std::string* unitId) {
    for (;;) {
        m_output.ScanPrompt(port);
        std::string id;      // up to its last byte that is not a blank
        std::string blanks;  // the blanks since, which are the id's only if more follows
        bool unfit = false;  // too long, or with a byte that is not printable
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
            if (byte == '\r' || unfit) {
                continue;  // a scanner that ends its line with CR LF; the rest of an unfit line
            }
            if (Blank(byte)) {
                // Bounded, as the id is: more blanks than an id holds make it unfit anyway.
                if (!id.empty() && blanks.size() < line::UNIT_ID_MAX_CHARS) {
                    blanks += byte;
                }
                continue;
            }
            if (byte < 0x20 || byte > 0x7E || blanks.find('\t') != std::string::npos ||
                id.size() + blanks.size() >= line::UNIT_ID_MAX_CHARS) {
                unfit = true;
                continue;
            }
            id += blanks + byte;
            blanks.clear();
        }
        if (unfit) {
            m_report.Complain("a unit id is up to " + std::to_string(line::UNIT_ID_MAX_CHARS) +
                              " printable characters; scan it again");
            continue;
        }
        if (!id.empty()) {
            *unitId = id;
            return line::UnitIdAnswer::Given;
        }
    }
}

}  // namespace oskaren::ctl
