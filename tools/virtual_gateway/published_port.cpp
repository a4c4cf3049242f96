#include "tools/virtual_gateway/published_port.h"

#include <utility>

#include "platform/serial/com_names.h"

namespace oskaren::tools {
namespace {

constexpr const char* NODE_DESCRIPTION = "virtual gateway";

// Which unit answered, in a fixture; nothing otherwise.
std::string UnitPrefix(const FixtureOptions& fixture, int unit) {
    if (fixture.units == 0) {
        return {};
    }
    return unit == 0 ? "no unit  " : "unit " + std::to_string(unit) + "  ";
}

// device: the node a unit arrives on, when each unit has its own; else empty.
std::string FixtureLine(FixtureEvent event, int unit, const std::string& device) {
    switch (event) {
        case FixtureEvent::Arrived:
            return "unit " + std::to_string(unit) + " arrives" +
                   (device.empty() ? "" : " at " + device);
        case FixtureEvent::Left:
            return "unit " + std::to_string(unit) + " leaves";
        case FixtureEvent::LeftAfterReadBack:
            return "unit " + std::to_string(unit) + " leaves after its read-back";
        case FixtureEvent::NoMoreUnits:
            break;
    }
    return "no more units";
}

}  // namespace

PublishedPort::PublishedPort(PortPlan plan, VirtualGateway& gateway, EventLog& events,
                             PrintLine print, std::function<void()> stop)
    : m_plan(std::move(plan)),
      m_gateway(gateway),
      m_events(events),
      m_print(std::move(print)),
      m_stop(std::move(stop)),
      m_comName(platform::ComName(m_plan.number)) {}

PublishedPort::~PublishedPort() {
    Close();
}

bool PublishedPort::Open(std::string* error) {
    std::string why;
    m_node = ServedNode::Open(&why);
    if (!m_node) {
        *error = "cannot open a pseudo-terminal: " + why;
        return false;
    }
    if (!Publish(error)) {
        return false;
    }
    m_print("Serving " + m_comName + " at " + m_node->Device());
    m_events.Write(ServingFields(m_comName, m_node->Device()));
    return true;
}

void PublishedPort::Serve() {
    if (!m_node || m_node->IsServing()) {
        return;
    }
    m_node->Serve(
        m_gateway,
        [this, device = m_node->Device()](const GatewayExchange& exchange) {
            m_print(UnitPrefix(m_plan.fixture, exchange.unit) + FormatExchange(exchange));
            m_events.Write(ExchangeFields(exchange, device));
        },
        [this] {
            m_lost = true;
            m_stop();
        });
}

bool PublishedPort::Heard(FixtureEvent event, int unit, std::string* error) {
    switch (event) {
        case FixtureEvent::Arrived:
            return Arrived(unit, error);
        case FixtureEvent::Left:
        case FixtureEvent::LeftAfterReadBack:
            return Left(event, unit, error);
        case FixtureEvent::NoMoreUnits:
            break;
    }
    m_print(FixtureLine(event, unit, ""));
    m_events.Write(NoMoreUnitsFields());
    return true;
}

void PublishedPort::Close() {
    m_node.reset();
    m_next.reset();
}

// The unit is in already, so a new node's first request meets it.
bool PublishedPort::Arrived(int unit, std::string* error) {
    if (m_next) {
        m_node = std::move(m_next);
        if (!Publish(error)) {
            return false;
        }
    }
    const std::string& device = m_node->Device();
    m_print(FixtureLine(FixtureEvent::Arrived, unit,
                        m_plan.fixture.newNodePerUnit ? device : std::string()));
    m_events.Write(ArrivalFields(unit, device, m_gateway.Block()));
    Serve();
    return true;
}

// With a node per unit, the node goes with the unit: a client holding it sees it vanish.
bool PublishedPort::Left(FixtureEvent event, int unit, std::string* error) {
    const std::string device = m_node ? m_node->Device() : "";
    if (m_plan.fixture.newNodePerUnit) {
        if (unit < m_plan.fixture.units) {
            std::string why;
            m_next = ServedNode::Open(&why);
            if (!m_next) {
                *error = "cannot open a pseudo-terminal: " + why;
                return false;
            }
        }
        m_node.reset();
    }
    m_print(FixtureLine(event, unit, ""));
    m_events.Write(DepartureFields(unit, device, event == FixtureEvent::LeftAfterReadBack));
    return true;
}

bool PublishedPort::Publish(std::string* error) {
    if (m_node->Publish(m_plan.number, m_plan.runtimeDir, NODE_DESCRIPTION, error)) {
        return true;
    }
    // With no folder chosen, the error names every folder tried.
    *error = "cannot publish " + m_comName +
             (m_plan.runtimeDir.empty() ? "" : " in " + m_plan.runtimeDir.string()) + ": " + *error;
    return false;
}

}  // namespace oskaren::tools
