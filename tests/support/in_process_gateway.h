#pragma once

// The virtual gateway served on a thread of the test process, on the master of a pty published
// as a virtual "COMn": the real link reaches it by number, as the window would, and the test
// sees every exchange the gateway served.

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty_fixture.h"
#include "tests/support/virtual_com_ports.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::test {

class InProcessGateway {
public:
    explicit InProcessGateway(tools::GatewayOptions options = {}, int number = 1)
        : m_gateway(std::move(options)) {
        m_port = m_ports.Publish(number, &m_error);
        if (m_port == nullptr) {
            m_error = "cannot publish COM" + std::to_string(number) + ": " + m_error;
            return;
        }
        if (::pipe2(m_stop, O_CLOEXEC) != 0) {
            m_error = "cannot make the stop pipe";
            return;
        }
        m_thread = std::thread([this] {
            m_gateway.Serve(m_port->pty.Master(), m_stop[0],
                            [this](const tools::GatewayExchange& exchange) {
                                std::lock_guard lock(m_mutex);
                                m_exchanges.push_back(exchange);
                                m_served.notify_all();
                            });
        });
    }
    ~InProcessGateway() {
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
    InProcessGateway(const InProcessGateway&) = delete;
    InProcessGateway& operator=(const InProcessGateway&) = delete;

    bool IsServing() const { return m_thread.joinable(); }
    const std::string& Error() const { return m_error; }
    int Number() const { return m_port->number; }
    // A descriptor on the slave that sees the link's input queue (for FIONREAD only).
    int SlaveObserver() const { return m_port->observer; }
    tools::VirtualGateway& Gateway() { return m_gateway; }

    std::vector<tools::GatewayExchange> Exchanges() const {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
    }
    // Waits, generously bounded, until count exchanges have been served (replies written).
    bool WaitForExchanges(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        return m_served.wait_for(lock, GENEROUS_WAIT, [&] { return m_exchanges.size() >= count; });
    }

private:
    VirtualComPorts m_ports;
    VirtualComPort* m_port = nullptr;
    std::string m_error;
    tools::VirtualGateway m_gateway;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_served;
    std::vector<tools::GatewayExchange> m_exchanges;
    std::thread m_thread;
};

}  // namespace oskaren::test
