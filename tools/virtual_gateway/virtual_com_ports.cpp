/*
 * Redirects the process-wide port roots to a temporary tree and publishes pty pairs there. The
 * constructor saves the old roots before replacing them, and the destructor puts them back once
 * the ports are gone. Publish reads the current roots, so it relies on that redirection.
 */
#include "tools/virtual_gateway/virtual_com_ports.h"

#include <fcntl.h>
#include <unistd.h>

namespace oskaren::tools {

VirtualComPort::~VirtualComPort() {
    if (observer >= 0) {
        ::close(observer);
    }
    // Withdrawn here, while the pty it names is still a live member.
    publication.reset();
}

VirtualComPorts::VirtualComPorts() : m_previous(platform::CurrentPortRoots()) {
    platform::PortRoots roots;
    roots.dev = m_dir.MakeDir("dev", 0755);
    roots.sys = m_dir.MakeDir("sys", 0755);
    roots.runtime = m_dir.MakeDir("run", 0700);
    platform::SetPortRoots(roots);
}

VirtualComPorts::~VirtualComPorts() {
    m_ports.clear();
    platform::SetPortRoots(m_previous);
}

VirtualComPort* VirtualComPorts::Publish(int number, std::string* error) {
    auto port = std::make_unique<VirtualComPort>();
    port->number = number;
    port->pty = platform::PseudoTerminal::Open(error);
    if (!port->pty.IsOpen()) {
        return nullptr;
    }
    port->observer =
        ::open(port->pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    port->publication = std::make_unique<platform::VirtualPortPublication>(
        number, port->pty.SlavePath(), "test pty", platform::CurrentPortRoots().runtime);
    if (!port->publication->IsPublished()) {
        if (error != nullptr) {
            *error = port->publication->Error();
        }
        return nullptr;
    }
    m_ports.push_back(std::move(port));
    // The vector holds pointers, so this address stays valid when later ports make it grow.
    return m_ports.back().get();
}

}  // namespace oskaren::tools
