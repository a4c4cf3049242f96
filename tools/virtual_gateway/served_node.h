#pragma once

// One device node of the program's published port: a pseudo-terminal, its "COMn" entry while
// published, and a thread serving the gateway on it. A fixture with a node per unit opens one for
// each unit; closing it is the unplugging of an adapter, which a client holding the device sees
// as a vanished device.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/virtual_ports.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

class ServedNode {
public:
    // A new pseudo-terminal, neither published nor served; nullptr (and error set) on failure.
    static std::unique_ptr<ServedNode> Open(std::string* error);
    // Stops serving, withdraws the entry and closes the pseudo-terminal.
    ~ServedNode();
    ServedNode(const ServedNode&) = delete;
    ServedNode& operator=(const ServedNode&) = delete;

    const std::string& Device() const { return m_pty.SlavePath(); }

    // False, and error says why, when the folder is unsafe or the number taken.
    bool Publish(int number, const std::filesystem::path& runtimeDir,
                 const std::string& description, std::string* error);
    void Withdraw();

    // Serves gateway on a thread of its own until the node goes; onLost runs on that thread
    // when the device fails. The gateway must outlive the node.
    bool Serve(VirtualGateway& gateway, VirtualGateway::Observer observer,
               std::function<void()> onLost);
    bool IsServing() const { return m_thread.joinable(); }

private:
    ServedNode() = default;

    platform::PseudoTerminal m_pty;
    std::unique_ptr<platform::VirtualPortPublication> m_publication;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace oskaren::tools
