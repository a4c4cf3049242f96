#pragma once

// What the station prints, in one of three forms: a line per unit for people; with --json the
// tool's one document, streamed a unit at a time so that a day's run holds none of them in
// memory; with --json-lines a JSON object per event and line, for a script that follows the
// station as it works. Lines come from every fixture's loop, one whole line at a time.

#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "line/station/station.h"
#include "tools/oskarenctl/report.h"

namespace oskaren::ctl {

enum class StationForm { Text, Document, EventLines };

// What the station's last line tells. A new total is a field here and a word in
// StationOutput::Totals.
struct StationTotals {
    int passed = 0;
    int failed = 0;
    line::StationStop stop = line::StationStop::None;
    // With --push: how many record lines the database does not have yet.
    std::optional<std::int64_t> unsent = std::nullopt;
};

// A unit's entry in the document: the port's as for write, with its number, id, verdict,
// whether its record was written and the unit its id repeats.
nlohmann::ordered_json StationUnitJson(const line::StationUnit& unit);

class StationOutput {
public:
    // quiet (-q) leaves the units that passed out of the text.
    StationOutput(const Report& report, StationForm form, bool quiet);

    // Before the first unit: the document's opening.
    void Start();
    // One unit; false (and a complaint, once) when standard output did not take it.
    bool Unit(const line::StationUnit& unit, bool terminal, bool colour);
    // An event of a port rather than a unit, with --json-lines ("waiting", "missing", ...).
    void PortEvent(const char* event, const std::string& port,
                   const nlohmann::ordered_json& fields);
    void PortEvent(const char* event, const std::string& port);
    // The station's line about a port, such as "COM3: a unit does not answer": on standard
    // output as text, on standard error when standard output carries JSON.
    void PortLine(const std::string& text);
    // --scan's prompt, on standard error.
    void ScanPrompt(const std::string& port);
    void UnitIdRefused(const std::string& port, const line::RefusedUnitId& refused);
    // The totals, which close the document.
    void Totals(const StationTotals& totals, int code);

private:
    void Line(const nlohmann::ordered_json& line);

    const Report& m_report;
    const StationForm m_form;
    const bool m_quiet;
    std::mutex m_mutex;
    bool m_firstUnit = true;
};

}  // namespace oskaren::ctl
