/*
 * Opens a pseudo-terminal with a stop pipe beside it, optionally publishes it under a number, and
 * runs a gateway on its master side in one thread. The destructor ends that thread by writing to
 * the pipe, which the gateway polls next to the device.
 */
#include "tools/virtual_gateway/served_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace oskaren::tools {

std::unique_ptr<ServedNode> ServedNode::Open(std::string* error) {
    std::unique_ptr<ServedNode> node(new ServedNode());
    node->m_pty = platform::PseudoTerminal::Open(error);
    if (!node->m_pty.IsOpen()) {
        return nullptr;
    }
    // The descriptors stay -1 when this fails, so the destructor run by the early return closes
    // nothing here.
    if (::pipe2(node->m_stop, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    return node;
}

ServedNode::~ServedNode() {
    // The order matters: the thread uses the pty master and the pipe, so it must be joined before
    // either is closed.
    if (m_thread.joinable()) {
        const char byte = 1;
        (void)!::write(m_stop[1], &byte, 1);
        m_thread.join();
    }
    Withdraw();
    for (int fd : m_stop) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool ServedNode::Publish(int number, const std::filesystem::path& runtimeDir,
                         const std::string& description, std::string* error) {
    m_publication = std::make_unique<platform::VirtualPortPublication>(number, Device(),
                                                                       description, runtimeDir);
    if (!m_publication->IsPublished()) {
        *error = m_publication->Error();
        m_publication.reset();
        return false;
    }
    return true;
}

void ServedNode::Withdraw() {
    if (m_publication) {
        m_publication->Withdraw();
    }
}

bool ServedNode::Serve(VirtualGateway& gateway, VirtualGateway::Observer observer,
                       std::function<void()> onLost) {
    // A thread that has ended after losing its device stays joinable until the destructor joins
    // it, so a node serves at most once.
    if (m_thread.joinable()) {
        return false;
    }
    m_thread =
        std::thread([this, &gateway, observer = std::move(observer), onLost = std::move(onLost)] {
            if (gateway.Serve(m_pty.Master(), m_stop[0], observer) ==
                VirtualGateway::ServeEnd::DeviceLost) {
                // This runs on the serving thread, so onLost must not destroy the node: the
                // destructor would then join its own thread.
                onLost();
            }
        });
    return true;
}

}  // namespace oskaren::tools
