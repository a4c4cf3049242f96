#pragma once

// Several virtual gateways at once, each served on its own thread on a pty published as its own
// "COMn" in one private runtime folder, so that the window can be switched between them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_gateway/served_gateway.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren::tools {

class GatewayPorts {
public:
    ~GatewayPorts();

    bool IsReady() const { return m_ports.IsReady(); }

    // A gateway answering as COM<number>, holding stored (or its factory block) for reads;
    // nullptr (and error set) when it cannot be published.
    ServedGateway* Add(int number, GatewayOptions options = {}, std::string* error = nullptr,
                       const std::optional<ParamBlock>& stored = std::nullopt);

private:
    VirtualComPorts m_ports;
    std::vector<std::unique_ptr<ServedGateway>> m_gateways;
};

}  // namespace oskaren::tools
