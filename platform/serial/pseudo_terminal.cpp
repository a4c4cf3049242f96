/*
 * Creates and owns a pseudo-terminal pair. Open fills a local object step by step, so an early
 * return leaves its destructor to close whatever was already open. A closed or moved-from object
 * holds -1 in both descriptors, which makes CloseMaster harmless to repeat.
 */
#include "platform/serial/pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace oskaren::platform {

PseudoTerminal::~PseudoTerminal() {
    CloseMaster();
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_master(std::exchange(other.m_master, -1)),
      m_slaveKeeper(std::exchange(other.m_slaveKeeper, -1)),
      m_slavePath(std::move(other.m_slavePath)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    // Without this check a self-move would close the very descriptors it is about to take.
    if (this != &other) {
        CloseMaster();
        m_master = std::exchange(other.m_master, -1);
        m_slaveKeeper = std::exchange(other.m_slaveKeeper, -1);
        m_slavePath = std::move(other.m_slavePath);
    }
    return *this;
}

PseudoTerminal PseudoTerminal::Open(std::string* error) {
    // The message is built before pty is destroyed, because closing its descriptors could change
    // errno.
    auto fail = [error](const char* step) {
        if (error != nullptr) {
            *error = std::string(step) + ": " + std::strerror(errno);
        }
        return PseudoTerminal();
    };
    PseudoTerminal pty;
    pty.m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.m_master < 0) {
        return fail("posix_openpt");
    }
    // The slave cannot be opened until it is unlocked, so this precedes the open below.
    if (grantpt(pty.m_master) != 0 || unlockpt(pty.m_master) != 0) {
        return fail("unlockpt");
    }
    char name[128];
    if (ptsname_r(pty.m_master, name, sizeof name) != 0) {
        return fail("ptsname");
    }
    pty.m_slavePath = name;
    pty.m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.m_slaveKeeper < 0) {
        return fail("open slave");
    }
    // The settings belong to the terminal, not to this descriptor, so a client opening the path
    // later meets them.
    termios raw{};
    if (tcgetattr(pty.m_slaveKeeper, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(pty.m_slaveKeeper, TCSANOW, &raw);
    }
    return pty;
}

void PseudoTerminal::CloseMaster() {
    if (m_slaveKeeper >= 0) {
        ::close(m_slaveKeeper);
        m_slaveKeeper = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

}  // namespace oskaren::platform
