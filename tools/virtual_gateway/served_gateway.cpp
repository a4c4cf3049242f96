/*
 * Runs a virtual gateway's serve loop on a background thread and keeps a copy of each exchange it
 * reports. The serving thread appends under m_mutex and signals m_served; readers copy or wait
 * under the same mutex. A byte in the stop pipe ends the loop, so the destructor must write it,
 * join, and only then close the descriptors the loop polls.
 */
#include "tools/virtual_gateway/served_gateway.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace oskaren::tools {

ServedGateway::ServedGateway(VirtualComPort& port, GatewayOptions options,
                             const std::optional<ParamBlock>& stored)
    : m_port(port), m_gateway(std::move(options)) {
    if (stored) {
        m_gateway.StoreBlock(*stored);
    }
    // Without the pipe no thread is started, so IsServing() stays false and the destructor has
    // nothing to join.
    if (::pipe2(m_stop, O_CLOEXEC) != 0) {
        return;
    }
    m_thread = std::thread([this] {
        m_gateway.Serve(m_port.pty.Master(), m_stop[0], [this](const GatewayExchange& exchange) {
            std::lock_guard lock(m_mutex);
            m_exchanges.push_back(exchange);
            m_served.notify_all();
        });
    });
}

ServedGateway::~ServedGateway() {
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

std::vector<GatewayExchange> ServedGateway::Exchanges() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::vector<std::vector<std::uint8_t>> ServedGateway::Requests(RequestKind kind) const {
    std::vector<std::vector<std::uint8_t>> found;
    // Exchanges() hands back a copy, so the lock is not held while matches are collected.
    for (const GatewayExchange& exchange : Exchanges()) {
        if (exchange.kind == kind) {
            found.push_back(exchange.request);
        }
    }
    return found;
}

void ServedGateway::ForgetExchanges() {
    std::lock_guard lock(m_mutex);
    m_exchanges.clear();
}

bool ServedGateway::WaitForExchanges(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    return m_served.wait_for(lock, SERVE_WAIT_LIMIT, [&] { return m_exchanges.size() >= count; });
}

}  // namespace oskaren::tools
