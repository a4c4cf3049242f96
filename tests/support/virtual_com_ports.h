#pragma once

// Pty pairs published as virtual "COMn" ports in a private runtime folder, with the
// process-wide port lookup pointed at empty fake /dev and /sys trees: a test can open the link
// by number without ever naming one of the machine's own serial devices.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/serial/com_ports.h"
#include "platform/serial/pseudo_terminal.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::test {

struct VirtualComPort {
    VirtualComPort() = default;
    VirtualComPort(const VirtualComPort&) = delete;
    VirtualComPort& operator=(const VirtualComPort&) = delete;
    ~VirtualComPort() {
        if (observer >= 0) {
            ::close(observer);
        }
        publication.reset();
    }

    int number = 0;
    platform::PseudoTerminal pty;  // Master() is the gateway's end
    std::unique_ptr<platform::VirtualPortPublication> publication;
    // Opened at publication, before anyone takes the slave exclusively (see OpenObserver).
    int observer = -1;
};

class VirtualComPorts {
public:
    VirtualComPorts() : m_previous(platform::CurrentPortRoots()) {
        platform::PortRoots roots;
        roots.dev = m_dir.MakeDir("dev", 0755);
        roots.sys = m_dir.MakeDir("sys", 0755);
        roots.runtime = m_dir.MakeDir("run", 0700);
        platform::SetPortRoots(roots);
    }
    ~VirtualComPorts() {
        m_ports.clear();
        platform::SetPortRoots(m_previous);
    }
    VirtualComPorts(const VirtualComPorts&) = delete;
    VirtualComPorts& operator=(const VirtualComPorts&) = delete;

    bool IsReady() const { return m_dir.IsMade(); }

    // A new pty pair published as "COM<number>"; nullptr (and error set) on failure.
    VirtualComPort* Publish(int number, std::string* error = nullptr) {
        auto port = std::make_unique<VirtualComPort>();
        port->number = number;
        port->pty = platform::PseudoTerminal::Open(error);
        if (!port->pty.IsOpen()) {
            return nullptr;
        }
        port->observer = OpenObserver(port->pty.SlavePath());
        port->publication = std::make_unique<platform::VirtualPortPublication>(
            number, port->pty.SlavePath(), "test pty", platform::CurrentPortRoots().runtime);
        if (!port->publication->IsPublished()) {
            if (error != nullptr) {
                *error = port->publication->Error();
            }
            return nullptr;
        }
        m_ports.push_back(std::move(port));
        return m_ports.back().get();
    }

private:
    TempDir m_dir;
    platform::PortRoots m_previous;
    std::vector<std::unique_ptr<VirtualComPort>> m_ports;
};

}  // namespace oskaren::test
