#pragma once

// The station's front end on a terminal: a line per unit (or JSON), coloured and with the
// running count and a bell when standard output is a terminal, and --scan's prompt and reading
// of the unit's id from standard input.

#include <string>

#include "line/station/station.h"
#include "tools/oskarenctl/report.h"
#include "tools/oskarenctl/station_output.h"

namespace oskaren::ctl {

class StationTerminal : public line::StationEvents {
public:
    StationTerminal(const Report& report, StationOutput& output);

    void Waiting(const std::string& port) override;
    void Missing(const std::string& port) override;
    void Seen(const std::string&) override {}
    line::UnitIdAnswer AskUnitId(const std::string& port, int stopFd, std::string* unitId) override;
    void UnitIdRefused(const std::string& port, const line::RefusedUnitId& refused) override;
    void Written(const line::StationUnit&) override {}
    void Verified(const line::StationUnit&) override {}
    bool Passed(const line::StationUnit& unit) override;
    bool Failed(const line::StationUnit& unit) override;
    void Gone(const std::string&) override {}
    void Kept(const std::string& port, int number) override;
    void Silent(const std::string& port) override;
    void UnitCommandFailed(const std::string& port, int number, const std::string& what) override;

private:
    const Report& m_report;
    StationOutput& m_output;
    const bool m_terminal;
    const bool m_colour;
};

}  // namespace oskaren::ctl
