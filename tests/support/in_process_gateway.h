#pragma once

// The virtual gateway served on a thread of the test process, on the master of a pty published
// as a virtual "COMn" in a private runtime folder, with the process-wide port lookup pointed at
// it and at empty /dev and /sys trees: the real link reaches the gateway by number, as the window
// would, never one of the machine's own devices, and the test sees every exchange served.

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial/com_ports.h"
#include "platform/serial/pseudo_terminal.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::test {

class InProcessGateway {
public:
    explicit InProcessGateway(tools::GatewayOptions options = {}, int number = 1)
        : m_number(number),
          m_previousRoots(platform::CurrentPortRoots()),
          m_gateway(std::move(options)) {
        if (!m_dir.IsMade()) {
            m_error = "cannot make a temporary folder";
            return;
        }
        platform::PortRoots roots;
        roots.dev = m_dir.MakeDir("dev", 0755);
        roots.sys = m_dir.MakeDir("sys", 0755);
        roots.runtime = m_dir.MakeDir("run", 0700);
        platform::SetPortRoots(roots);
        m_pty = platform::PseudoTerminal::Open(&m_error);
        if (!m_pty.IsOpen()) {
            return;
        }
        // Opened before the link takes the slave exclusively.
        m_observer = OpenObserver(m_pty.SlavePath());
        m_publication = std::make_unique<platform::VirtualPortPublication>(
            number, m_pty.SlavePath(), "in-process gateway", roots.runtime);
        if (!m_publication->IsPublished()) {
            m_error = "cannot publish COM" + std::to_string(number) + ": " + m_publication->Error();
            return;
        }
        if (::pipe2(m_stop, O_CLOEXEC) != 0) {
            m_error = "cannot make the stop pipe";
            return;
        }
        m_thread = std::thread([this] {
            m_gateway.Serve(m_pty.Master(), m_stop[0],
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
        for (int fd : {m_stop[0], m_stop[1], m_observer}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        m_publication.reset();
        platform::SetPortRoots(m_previousRoots);
    }
    InProcessGateway(const InProcessGateway&) = delete;
    InProcessGateway& operator=(const InProcessGateway&) = delete;

    bool IsServing() const { return m_thread.joinable(); }
    const std::string& Error() const { return m_error; }
    int Number() const { return m_number; }
    // A descriptor on the slave that sees the link's input queue (for FIONREAD only).
    int SlaveObserver() const { return m_observer; }
    tools::VirtualGateway& Gateway() { return m_gateway; }

    std::vector<tools::GatewayExchange> Exchanges() const {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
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
    int m_number;
    TempDir m_dir;
    platform::PortRoots m_previousRoots;
    platform::PseudoTerminal m_pty;
    int m_observer = -1;
    std::unique_ptr<platform::VirtualPortPublication> m_publication;
    std::string m_error;
    tools::VirtualGateway m_gateway;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_served;
    std::vector<tools::GatewayExchange> m_exchanges;
    std::thread m_thread;
};

}  // namespace oskaren::test
