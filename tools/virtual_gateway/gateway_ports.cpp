/*
 * Publishes a port by number and then puts a gateway on it, keeping both until destruction.
 */
#include "tools/virtual_gateway/gateway_ports.h"

#include <utility>

namespace oskaren::tools {

// The gateways stop serving before their ports are withdrawn.
GatewayPorts::~GatewayPorts() {
    m_gateways.clear();
}

ServedGateway* GatewayPorts::Add(int number, GatewayOptions options, std::string* error,
                                 const std::optional<ParamBlock>& stored) {
    VirtualComPort* port = m_ports.Publish(number, error);
    if (port == nullptr) {
        return nullptr;
    }
    // Held by unique_ptr so that pointers returned earlier stay valid when the vector grows.
    m_gateways.push_back(std::make_unique<ServedGateway>(*port, std::move(options), stored));
    return m_gateways.back()->IsServing() ? m_gateways.back().get() : nullptr;
}

}  // namespace oskaren::tools
