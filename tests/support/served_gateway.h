#pragma once

// A virtual gateway served on a thread of the test process, on the master of a published
// virtual port, recording every exchange it served.

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/exchanges.h"
#include "link/param_block.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/virtual_com_ports.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::test {

class ServedGateway {
public:
    // stored, when given, is what the gateway holds for reads instead of its factory block.
    ServedGateway(VirtualComPort& port, tools::GatewayOptions options,
                  const std::optional<ParamBlock>& stored = std::nullopt)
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
    // A descriptor on the slave that sees the link's input queue (for FIONREAD only).
    int SlaveObserver() const { return m_port.observer; }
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
    // Drops the record kept so far, so that a long run measures the code under test, not it.
    void ForgetExchanges() {
        std::lock_guard lock(m_mutex);
        m_exchanges.clear();
    }
    // Waits, generously bounded, until count exchanges have been served (replies written).
    bool WaitForExchanges(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        return m_served.wait_for(lock, GENEROUS_WAIT, [&] { return m_exchanges.size() >= count; });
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

}  // namespace oskaren::test
