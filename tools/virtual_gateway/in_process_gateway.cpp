/*
 * Publishes one port and serves a gateway on it, leaving a message in m_error when either step
 * fails.
 */
#include "tools/virtual_gateway/in_process_gateway.h"

#include <utility>

namespace oskaren::tools {

InProcessGateway::InProcessGateway(GatewayOptions options, int number) {
    VirtualComPort* port = m_ports.Publish(number, &m_error);
    if (port == nullptr) {
        m_error = "cannot publish COM" + std::to_string(number) + ": " + m_error;
        // m_served stays null, so the accessors that dereference it must not be called.
        return;
    }
    m_served = std::make_unique<ServedGateway>(*port, std::move(options));
    if (!m_served->IsServing()) {
        m_error = "cannot serve COM" + std::to_string(number);
    }
}

}  // namespace oskaren::tools
