#pragma once

// Pty pairs published as virtual "COMn" ports in a private runtime folder, with the process-wide
// port lookup pointed at empty fake /dev and /sys trees: a test or a benchmark can open the link
// by number without ever naming one of the machine's own serial devices.

#include <memory>
#include <string>
#include <vector>

#include "platform/serial/com_ports.h"
#include "platform/serial/pseudo_terminal.h"
#include "tools/virtual_gateway/temp_dir.h"

namespace oskaren::tools {

struct VirtualComPort {
    VirtualComPort() = default;
    VirtualComPort(const VirtualComPort&) = delete;
    VirtualComPort& operator=(const VirtualComPort&) = delete;
    ~VirtualComPort();

    int number = 0;
    platform::PseudoTerminal pty;  // Master() is the gateway's end
    std::unique_ptr<platform::VirtualPortPublication> publication;
    // A second descriptor on the slave, opened at publication before anyone takes the slave
    // exclusively: it sees the same input queue, so a test can wait for bytes to arrive.
    int observer = -1;
};

class VirtualComPorts {
public:
    VirtualComPorts();
    ~VirtualComPorts();
    VirtualComPorts(const VirtualComPorts&) = delete;
    VirtualComPorts& operator=(const VirtualComPorts&) = delete;

    bool IsReady() const { return m_dir.IsMade(); }

    // A new pty pair published as "COM<number>"; nullptr (and error set) on failure.
    VirtualComPort* Publish(int number, std::string* error = nullptr);

private:
    TempDir m_dir;
    platform::PortRoots m_previous;
    std::vector<std::unique_ptr<VirtualComPort>> m_ports;
};

}  // namespace oskaren::tools
