#include "line/station/port_watch.h"

#include <utility>

#include "link/exchanges.h"
#include "link/protocol.h"

namespace oskaren::line {
namespace {

using Clock = std::chrono::steady_clock;

// Without a word from the device watch, the name is looked up again this often all the same: a
// real device's change is missed where udev cannot be watched (a container).
constexpr auto RESOLVE_AT_LEAST_EVERY = std::chrono::seconds(1);

bool SameDevice(const NamedPort& a, const NamedPort& b) {
    return a.device == b.device && a.usbSerial == b.usbSerial && a.byId == b.byId;
}

}  // namespace

PortWatch::PortWatch(std::string name, const platform::PortRoots& roots,
                     ExchangeObserverFor traceFor)
    : m_name(std::move(name)),
      m_roots(roots),
      m_traceFor(std::move(traceFor)),
      m_devices(roots.runtime) {
    m_link.SetExchangeObserver([this](const ExchangeRecord& record) {
        m_stray = !record.purgedBefore.empty() || (!record.succeeded && !record.taken.empty());
        // The looks are many; the trace gets the first and each that tells something new.
        if (m_trace && (!m_traced || record.succeeded != m_lastAnswered)) {
            m_trace(record, ExchangeReason(record, false));
            m_traced = true;
        }
    });
}

void PortWatch::Resolve() {
    m_port = ResolvePortName(m_name, m_roots);
    m_resolved = Clock::now();
    m_resolveDue = false;
    m_trace = m_traceFor && !m_port.device.empty() ? m_traceFor(m_port) : nullptr;
}

Look PortWatch::LookOnce() {
    Look look;
    look.start = Clock::now();
    if (m_link.IsOpen() && m_link.HungUp()) {
        m_link.ClosePort();
        m_resolveDue = true;
    }
    // The node last resolved may have gone while the port was closed, and its name been given
    // to another device since (a pty or a ttyUSB number is reused): a closed port is opened
    // only by the name's lookup of now.
    if (m_resolveDue || !m_link.IsOpen() || look.start - m_resolved >= RESOLVE_AT_LEAST_EVERY) {
        const NamedPort before = m_port;
        Resolve();
        if (!SameDevice(before, m_port) || !m_link.IsOpen()) {
            look.changed = !SameDevice(before, m_port);
            m_link.ClosePort();
        }
    }
    look.device = !m_port.device.empty();
    if (look.device && !m_link.IsOpen()) {
        // Its own search for other holders, once per opening: one per appearance of a device.
        if (m_link.OpenDevice(m_port.device, GATEWAY_BAUD_RATE) == 1) {
            m_traced = false;
        }
    }
    if (m_link.IsOpen()) {
        m_stray = false;
        look.answered = LookForGateway(m_link);
        look.stray = m_stray;
        // Another program holding the port would make the answers its own: the port is left
        // to it, and looked at again once it has been closed and opened afresh.
        if (m_link.ConfirmOpen() != 1) {
            look.answered = false;
        }
        m_lastAnswered = look.answered;
    }
    look.end = Clock::now();
    return look;
}

void PortWatch::Release() {
    m_link.ClosePort();
}

bool PortWatch::Wait(int stopFd, int ms) {
    switch (m_devices.Wait(stopFd, ms)) {
        case DeviceWatch::Woken::Stop:
            return false;
        case DeviceWatch::Woken::Change:
            m_resolveDue = true;
            break;
        case DeviceWatch::Woken::Timeout:
            break;
    }
    return true;
}

}  // namespace oskaren::line
