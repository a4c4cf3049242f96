#pragma once

// A station's eye on one fixture port between units: the port stays open from one look to the
// next (one search for other holders per appearance of a device, not per look), and the name is
// looked up again only when the device watch says something came or went, the port hung up, or
// the port is to be opened again.

#include <chrono>
#include <string>

#include "line/ports/device_watch.h"
#include "line/ports/port_jobs.h"
#include "line/ports/port_lookup.h"
#include "line/ports/run_ports.h"
#include "link/serial_link.h"

namespace oskaren::line {

// What one look found.
struct Look {
    bool device = false;    // the name stands for a device now
    bool changed = false;   // another device than the last look's (node, USB serial or by-id
                            // name), or the last one vanished or hung up
    bool answered = false;  // the probe was acknowledged
    bool stray = false;     // bytes came that were no answer: a late or garbled reply
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
};

class PortWatch {
public:
    // trace, when not empty, is given the looks whose outcome differs from the look before.
    PortWatch(std::string name, const platform::PortRoots& roots, ExchangeObserverFor traceFor);

    Look LookOnce();
    // Closes the port, so that a job can open it; the next look opens it again.
    void Release();
    // Waits for a device to come or go, stopFd or ms; false when stopFd became readable.
    bool Wait(int stopFd, int ms);
    // The port as the last look resolved it.
    const NamedPort& Port() const { return m_port; }

private:
    void Resolve();

    const std::string m_name;
    const platform::PortRoots m_roots;
    const ExchangeObserverFor m_traceFor;
    DeviceWatch m_devices;
    SerialLink m_link;
    NamedPort m_port;
    ReasonedExchangeObserver m_trace;
    bool m_resolveDue = true;
    bool m_lastAnswered = false;
    bool m_traced = false;
    bool m_stray = false;
    std::chrono::steady_clock::time_point m_resolved;
};

}  // namespace oskaren::line
