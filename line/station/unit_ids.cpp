#include "line/station/unit_ids.h"

#include <algorithm>

namespace oskaren::line {

UnitIds::UnitIds(std::size_t remembered) : m_remembered(std::max<std::size_t>(remembered, 1)) {}

UnitIds::Seen UnitIds::Look(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    for (const Started& started : m_started) {
        if (started.id == id) {
            return {State::Configuring, started.number, started.port};
        }
    }
    const auto found = m_done.find(id);
    if (found == m_done.end()) {
        return {};
    }
    return {found->second.passed ? State::Passed : State::Failed, found->second.number, ""};
}

void UnitIds::Start(const std::string& id, int number, const std::string& port) {
    std::lock_guard lock(m_mutex);
    m_started.push_back({id, number, port});
}

void UnitIds::Finish(const std::string& id, int number, bool passed) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_started, [&](const Started& started) { return started.number == number; });
    const auto [entry, added] = m_done.insert_or_assign(id, Last{number, passed});
    if (!added) {
        return;
    }
    m_order.push_back(&entry->first);
    if (m_order.size() > m_remembered) {
        m_done.erase(m_done.find(*m_order.front()));
        m_order.pop_front();
    }
}

std::size_t UnitIds::Size() const {
    std::lock_guard lock(m_mutex);
    return m_done.size();
}

}  // namespace oskaren::line
