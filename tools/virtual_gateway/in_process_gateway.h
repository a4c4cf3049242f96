#pragma once

// One virtual gateway served on a thread of this process, published as a virtual "COMn" in a
// private runtime folder, with the process-wide port lookup pointed at it and at empty /dev and
// /sys trees: the real link reaches the gateway by number, as the window would, never one of the
// machine's own devices, and the caller sees every exchange served.

#include <memory>
#include <string>
#include <vector>

#include "tools/virtual_gateway/served_gateway.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren::tools {

class InProcessGateway {
public:
    explicit InProcessGateway(GatewayOptions options = {}, int number = 1);

    bool IsServing() const { return m_served != nullptr && m_served->IsServing(); }
    const std::string& Error() const { return m_error; }
    int Number() const { return m_served->Number(); }
    int SlaveObserver() const { return m_served->SlaveObserver(); }
    VirtualGateway& Gateway() { return m_served->Gateway(); }
    std::vector<GatewayExchange> Exchanges() const { return m_served->Exchanges(); }
    void ForgetExchanges() { m_served->ForgetExchanges(); }
    bool WaitForExchanges(std::size_t count) const { return m_served->WaitForExchanges(count); }

private:
    // Declared first so that it outlives the gateway serving its port.
    VirtualComPorts m_ports;
    std::unique_ptr<ServedGateway> m_served;
    std::string m_error;
};

}  // namespace oskaren::tools
