#pragma once

// Several virtual gateways at once, each served on its own thread on a pty published as its
// own "COMn" in one private runtime folder, so that a test can switch the window between them.

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/exchanges.h"
#include "link/param_block.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/virtual_com_ports.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::test {

class ServedGateway {
public:
    ServedGateway(VirtualComPort& port, tools::GatewayOptions options,
                  const std::optional<ParamBlock>& stored)
        : m_port(port), m_gateway(std::move(options)) {
        if (stored) {
            // Stored the way a write stores it, before anyone talks to the gateway.
            ParamBlock request = *stored;
            request[0] = CMD_WRITE_PARAMS;
            m_gateway.Feed(request);
        }
        if (::pipe2(m_stop, O_CLOEXEC) != 0) {
            return;
        }
        m_thread = std::thread([this] {
            m_gateway.Serve(m_port.pty.Master(), m_stop[0],
                            [this](const tools::GatewayExchange& exchange) {
                                std::lock_guard lock(m_mutex);
                                m_exchanges.push_back(exchange);
                                m_served.notify_all();
                            });
        });
    }
    ~ServedGateway() {
        if (m_thread.joinable()) {
            const char byte = 1;
            (void)!::write(m_stop[1], &byte, 1);
            m_thread.join();
        }
        for (int fd : m_stop) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ServedGateway(const ServedGateway&) = delete;
    ServedGateway& operator=(const ServedGateway&) = delete;

    bool IsServing() const { return m_thread.joinable(); }
    int Number() const { return m_port.number; }
    const std::string& Device() const { return m_port.pty.SlavePath(); }
    tools::VirtualGateway& Gateway() { return m_gateway; }

    std::vector<tools::GatewayExchange> Exchanges() const {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
    }
    // The requests of one kind that reached this gateway, oldest first.
    std::vector<Bytes> Requests(tools::RequestKind kind) const {
        std::vector<Bytes> found;
        for (const tools::GatewayExchange& exchange : Exchanges()) {
            if (exchange.kind == kind) {
                found.push_back(exchange.request);
            }
        }
        return found;
    }

private:
    VirtualComPort& m_port;
    tools::VirtualGateway m_gateway;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_served;
    std::vector<tools::GatewayExchange> m_exchanges;
    std::thread m_thread;
};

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
