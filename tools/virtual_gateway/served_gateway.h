#pragma once

// A virtual gateway served on a thread of this process, on the master of a published virtual
// port, recording every exchange it served.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/param_block.h"
#include "tools/virtual_gateway/virtual_com_ports.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

// Bounds every wait for the gateway, so that a fault fails a test instead of hanging it; no
// caller judges speed by it.
inline constexpr std::chrono::milliseconds SERVE_WAIT_LIMIT{10000};

class ServedGateway {
public:
    // stored, when given, is what the gateway holds for reads instead of its factory block.
    ServedGateway(VirtualComPort& port, GatewayOptions options,
                  const std::optional<ParamBlock>& stored = std::nullopt);
    ~ServedGateway();
    ServedGateway(const ServedGateway&) = delete;
    ServedGateway& operator=(const ServedGateway&) = delete;

    bool IsServing() const { return m_thread.joinable(); }
    int Number() const { return m_port.number; }
    const std::string& Device() const { return m_port.pty.SlavePath(); }
    // A descriptor on the slave that sees the link's input queue (for FIONREAD only).
    int SlaveObserver() const { return m_port.observer; }
    VirtualGateway& Gateway() { return m_gateway; }

    std::vector<GatewayExchange> Exchanges() const;
    // The requests of one kind that reached this gateway, oldest first.
    std::vector<std::vector<std::uint8_t>> Requests(RequestKind kind) const;
    // Drops the record kept so far, so that a long run measures the code under test, not it.
    void ForgetExchanges();
    // Waits, bounded by SERVE_WAIT_LIMIT, until count exchanges have been served.
    bool WaitForExchanges(std::size_t count) const;

private:
    VirtualComPort& m_port;
    VirtualGateway m_gateway;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_served;
    std::vector<GatewayExchange> m_exchanges;
    std::thread m_thread;
};

}  // namespace oskaren::tools
