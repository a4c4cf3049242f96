#pragma once

// Several virtual gateways at once, each served on its own thread on a pty published as its
// own "COMn" in one private runtime folder, so that a test can switch the window between them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/served_gateway.h"
#include "tests/support/virtual_com_ports.h"

namespace oskaren::test {

class GatewayPorts {
public:
    ~GatewayPorts() { m_gateways.clear(); }

    bool IsReady() const { return m_ports.IsReady(); }

    // A gateway answering as COM<number>, holding stored (or its factory block) for reads;
    // nullptr (and error set) when it cannot be published.
    ServedGateway* Add(int number, tools::GatewayOptions options = {}, std::string* error = nullptr,
                       const std::optional<ParamBlock>& stored = std::nullopt) {
        VirtualComPort* port = m_ports.Publish(number, error);
        if (port == nullptr) {
            return nullptr;
        }
        m_gateways.push_back(std::make_unique<ServedGateway>(*port, std::move(options), stored));
        return m_gateways.back()->IsServing() ? m_gateways.back().get() : nullptr;
    }

private:
    VirtualComPorts m_ports;
    std::vector<std::unique_ptr<ServedGateway>> m_gateways;
};

}  // namespace oskaren::test
