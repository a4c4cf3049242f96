/*
 * Writes a station's results to standard output as text, as one JSON document or as a stream of
 * JSON lines, the form being fixed at construction. A document is written in pieces that parse
 * only together: Start must come first, then Unit for each unit, then Totals. m_mutex guards
 * standard output and m_firstUnit, so that one thread's line ends before the next begins. Prompts
 * and refused ids go to standard error in every form.
 */
#include "tools/oskarenctl/station_output.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "line/record/record_line.h"

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

// Why a station ended early, for its totals; empty when nothing went wrong.
std::string StopText(StationStop stop) {
    switch (stop) {
        case StationStop::RecordFailed:
            return "stopped: the record could not be written";
        case StationStop::OutputFailed:
            return "stopped: standard output could not be written";
        // Ordinary ends give the empty text, and TotalsText then leaves the clause out. With no
        // default label, a compiler can warn about a new stop that has no case.
        case StationStop::None:
        case StationStop::CountReached:
        case StationStop::InputEnded:
        case StationStop::Signal:
            break;
    }
    return "";
}

// A unit passes only when its record was written too: an Ok outcome with recorded false shows as a
// failure, even with -q. The unit must hold a result, which is read here unchecked.
bool Passed(const StationUnit& unit) {
    return unit.result->outcome == Outcome::Ok && unit.recorded;
}

nlohmann::ordered_json TotalsJson(const StationTotals& totals) {
    nlohmann::ordered_json fields{{"units", totals.passed + totals.failed},
                                  {"passed", totals.passed},
                                  {"failed", totals.failed},
                                  {"ended", StationStopName(totals.stop)}};
    // Tests for a count, not for a count above zero: 0 is still printed, and the key is absent
    // only without a count.
    if (totals.unsent) {
        fields["unsentLines"] = *totals.unsent;
    }
    return fields;
}

// With 1 passed, 0 failed and 2 unsent this reads "1 unit: 1 passed, 0 failed; 2 record lines not
// yet in the database".
std::string TotalsText(const StationTotals& totals) {
    const int units = totals.passed + totals.failed;
    std::string unsent;
    if (totals.unsent) {
        unsent = "; " + std::to_string(*totals.unsent) +
                 (*totals.unsent == 1 ? " record line" : " record lines") +
                 " not yet in the database";
    }
    const std::string stopped = StopText(totals.stop);
    return std::to_string(units) + (units == 1 ? " unit: " : " units: ") +
           std::to_string(totals.passed) + " passed, " + std::to_string(totals.failed) + " failed" +
           unsent + (stopped.empty() ? "" : "; " + stopped) + "\n";
}

}  // namespace

nlohmann::ordered_json StationUnitJson(const StationUnit& unit) {
    nlohmann::ordered_json entry = PortJson(*unit.result);
    entry["unit"] = unit.number;
    entry["unitId"] = TextOrNull(unit.unitId);
    entry["pass"] = Passed(unit);
    entry["recorded"] = unit.recorded;
    entry["repeat"] = TextOrNull(UnitRepeatName(unit.repeat));
    // A repeatOf of 0 means that no earlier unit is repeated, and becomes null.
    entry["repeatOf"] = unit.repeatOf > 0 ? nlohmann::ordered_json(unit.repeatOf) : nullptr;
    return entry;
}

// The report is kept by reference, so it must outlive this object.
StationOutput::StationOutput(const Report& report, StationForm form, bool quiet)
    : m_report(report), m_form(form), m_quiet(quiet) {}

void StationOutput::Start() {
    if (m_form != StationForm::Document) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // The head's fields, then the ports array left open for the units. Each unit's entry ends
    // its line, so that a reader has it whole as soon as it is flushed.
    const std::string head = JsonText(m_report.DocumentHead());
    // Cuts the head's closing brace to go on inside the object: {"command":"x"} becomes
    // {"command":"x","ports":[ and stays open until Totals. A head without fields would leave a
    // comma right after the brace.
    WriteStandardOutput(head.substr(0, head.size() - 1) + ",\"ports\":[\n");
    StandardOutputWritten();
}

// Callers already hold m_mutex; locking it here again would deadlock, since std::mutex is not
// recursive.
void StationOutput::Line(const nlohmann::ordered_json& line) {
    WriteStandardOutput(JsonText(line) + "\n");
}

bool StationOutput::Unit(const StationUnit& unit, bool terminal, bool colour) {
    std::lock_guard lock(m_mutex);
    const bool passed = Passed(unit);
    switch (m_form) {
        case StationForm::Document:
            // The comma goes before each entry but the first, because it is not known yet whether
            // another unit follows.
            WriteStandardOutput((m_firstUnit ? "" : ",") + JsonText(StationUnitJson(unit)) + "\n");
            m_firstUnit = false;
            return StandardOutputWritten();
        case StationForm::EventLines: {
            nlohmann::ordered_json line{{"event", "unit"}};
            line.update(StationUnitJson(unit));
            // These are the running counts, while pass in the merged entry is this unit's own
            // verdict.
            line["passed"] = unit.passed;
            line["failed"] = unit.failed;
            Line(line);
            return StandardOutputWritten();
        }
        case StationForm::Text:
            break;
    }
    if (passed && m_quiet) {
        // Nothing was written, yet the answer is true: false is kept for standard output failing.
        return true;  // -q: the failures and the totals only
    }
    std::string text = StationUnitText(unit);
    if (colour) {
        // Bold red for a failure, green for a pass.
        text = (passed ? "\033[32m" : "\033[1;31m") + text + "\033[0m";
    }
    if (terminal) {
        // The running count, and the bell so that a failure is heard as well as seen.
        text += "   [" + std::to_string(unit.passed) + " passed, " + std::to_string(unit.failed) +
                " failed]" + (passed ? "" : "\a");
    }
    WriteStandardOutput(text + "\n");
    return StandardOutputWritten();
}

void StationOutput::PortEvent(const char* event, const std::string& port,
                              const nlohmann::ordered_json& fields) {
    if (m_form != StationForm::EventLines) {
        return;
    }
    nlohmann::ordered_json line{{"event", event}, {"port", port}};
    // update throws on a value that is not an object, so such fields are left out.
    if (fields.is_object()) {
        line.update(fields);
    }
    std::lock_guard lock(m_mutex);
    Line(line);
    StandardOutputWritten();
}

void StationOutput::PortEvent(const char* event, const std::string& port) {
    PortEvent(event, port, nlohmann::ordered_json::object());
}

void StationOutput::PortLine(const std::string& text) {
    if (m_form != StationForm::Text) {
        std::cerr << text << "\n";
        return;
    }
    std::lock_guard lock(m_mutex);
    WriteStandardOutput(text + "\n");
    StandardOutputWritten();
}

void StationOutput::ScanPrompt(const std::string& port) {
    PortEvent("scan", port);
    std::cerr << port << ": scan the unit's id: " << std::flush;
}

void StationOutput::UnitIdRefused(const std::string& port, const RefusedUnitId& refused) {
    const std::string number = "#" + std::to_string(refused.number);
    // With configuringOn empty the earlier unit is finished and the same id may be scanned again;
    // otherwise a port is still at work on it and another id is needed.
    if (refused.configuringOn.empty()) {
        std::cerr << port << ": unit id " << refused.unitId << " was configured as unit " << number
                  << " in this run; scan it again to configure it again, or scan another\n";
    } else {
        std::cerr << port << ": unit id " << refused.unitId << " is being configured as unit "
                  << number << " on " << refused.configuringOn << "; scan another\n";
    }
    PortEvent("id-refused", port,
              {{"unitId", refused.unitId},
               {"unit", refused.number},
               {"configuringOn", TextOrNull(refused.configuringOn)}});
}

void StationOutput::Totals(const StationTotals& totals, int code) {
    std::lock_guard lock(m_mutex);
    switch (m_form) {
        case StationForm::Document: {
            // The keys left after the ports, the ports array closed.
            nlohmann::ordered_json rest{{"exitCode", code}};
            if (!m_report.Warnings().empty()) {
                rest["warnings"] = m_report.Warnings();
            }
            rest["summary"] = TotalsJson(totals);
            // Drops the opening brace, since the head's is still open: {"exitCode":0} becomes
            // ],"exitCode":0} and the last brace closes the whole document. With no units the
            // ports array is simply empty.
            WriteStandardOutput("]," + JsonText(rest).substr(1) + "\n");
            break;
        }
        case StationForm::EventLines: {
            nlohmann::ordered_json line{{"event", "end"},
                                        {"command", m_report.DocumentHead()["command"]},
                                        {"exitCode", code}};
            line.update(TotalsJson(totals));
            Line(line);
            break;
        }
        case StationForm::Text:
            WriteStandardOutput(TotalsText(totals));
            break;
    }
    std::fflush(stdout);
}

}  // namespace oskaren::ctl
