#pragma once

// The ids scanned in one station run, each with its last unit: what makes a scanned id the
// unit's identity, so that a label scanned twice is not taken for two units.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace oskaren::line {

// A day of a busy line is about 100,000 units; twice that many ids are kept, 70 to 150 bytes
// each by its length (30 MB at most), and beyond it the ids first scanned longest ago are
// forgotten first.
inline constexpr std::size_t UNIT_IDS_REMEMBERED = 200000;

class UnitIds {
public:
    enum class State {
        New,          // not met in this run (or forgotten)
        Configuring,  // its unit is being configured now, on port
        Passed,       // its last unit passed
        Failed,       // its last unit failed
    };
    struct Seen {
        State state = State::New;
        int number = 0;    // its last unit's number; 0 when New
        std::string port;  // where it is being configured; empty unless Configuring
    };

    explicit UnitIds(std::size_t remembered = UNIT_IDS_REMEMBERED);

    Seen Look(const std::string& id) const;
    // The id's unit has started on port, as number.
    void Start(const std::string& id, int number, const std::string& port);
    // Its verdict.
    void Finish(const std::string& id, int number, bool passed);
    std::size_t Size() const;

private:
    struct Last {
        int number = 0;
        bool passed = false;
    };
    struct Started {
        std::string id;
        int number = 0;
        std::string port;
    };

    const std::size_t m_remembered;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Last> m_done;
    // The keys of m_done, first scanned first; the nodes of an unordered_map stay put.
    std::deque<const std::string*> m_order;
    std::vector<Started> m_started;  // one at most per fixture
};

}  // namespace oskaren::line
