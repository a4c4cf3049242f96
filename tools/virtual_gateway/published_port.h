#pragma once

// The program's published "COMn" and the device node behind it: one node for the whole run, or,
// for a fixture whose units each bring their own node, a new one per unit, opened while the one
// before still exists so that its path differs. Every line it prints and every event it logs
// about the port, its units and their exchanges goes out from here.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tools/virtual_gateway/event_log.h"
#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/served_node.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

struct PortPlan {
    int number = 1;
    std::filesystem::path runtimeDir;  // where the entry goes; empty: nowhere is safe
    FixtureOptions fixture;
};

class PublishedPort {
public:
    using PrintLine = std::function<void(const std::string& line)>;

    // stop is called, from a serving thread, when a node's device fails.
    PublishedPort(PortPlan plan, VirtualGateway& gateway, EventLog& events, PrintLine print,
                  std::function<void()> stop);
    ~PublishedPort();
    PublishedPort(const PublishedPort&) = delete;
    PublishedPort& operator=(const PublishedPort&) = delete;

    const std::string& ComName() const { return m_comName; }
    // True once a node's device failed.
    bool DeviceLost() const { return m_lost; }

    // The first node, published but not served yet: requests wait in the line until Serve.
    bool Open(std::string* error);
    void Serve();
    // What the fixture tells; false (and error set) when the port cannot follow.
    bool Heard(FixtureEvent event, int unit, std::string* error);
    // Stops serving and withdraws the port.
    void Close();

private:
    bool Arrived(int unit, std::string* error);
    bool Left(FixtureEvent event, int unit, std::string* error);
    bool Publish(std::string* error);

    const PortPlan m_plan;
    VirtualGateway& m_gateway;
    EventLog& m_events;
    const PrintLine m_print;
    const std::function<void()> m_stop;
    const std::string m_comName;
    std::unique_ptr<ServedNode> m_node;
    std::unique_ptr<ServedNode> m_next;  // opened when a unit leaves, published when one arrives
    std::atomic<bool> m_lost = false;
};

}  // namespace oskaren::tools
