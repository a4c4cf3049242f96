#pragma once

// The lines of the production record (docs/record.md), built from typed results: who and where,
// when, which unit, what was written and the result. A new field of the record goes here.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "line/ports/port_jobs.h"
#include "line/record/record_files.h"
#include "line/settings/settings_file.h"

namespace oskaren::line {

// The text, or null for an empty one: a value the JSON output and the records do not know.
nlohmann::ordered_json TextOrNull(const std::string& text);

// The value as JSON text, indented by indent spaces a level (-1: on one line). File names, USB
// strings, tags and the host name are bytes, not always UTF-8: what is not becomes U+FFFD
// rather than an exception that would end the run without its record.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

// "ok", "different", "not-opened", "skipped" or "gateway-failed".
const char* OutcomeName(Outcome outcome);

// The gateway's firmware and hardware versions as read, or null, into entry.
void AddVersions(const PortResult& result, nlohmann::ordered_json& entry);

// The channel self-test as it came back: {"replied"} and, when it did, "channelA" and "channelB"
// as "normal" or "faulty".
nlohmann::ordered_json SelfTestJson(const SelfTestStatus& status);

// What every line of one invocation's production record shares.
struct RecordContext {
    std::string command;
    std::string runId;
    std::string host;
    std::vector<std::pair<std::string, std::string>> tags;  // --tag KEY=VALUE, in order given
    std::string settingsFile;                               // -i FILE as given; empty: none
    // clone: the port read and the SHA-256 of the block it gave; empty: not a clone's write.
    std::string cloneSource;
    std::string cloneSourceSha256;
    std::vector<std::string> warnings;  // about the settings file, e.g. a baud item at odds
    // For the run-start line: -i FILE as an absolute path (empty: none, or standard input), and
    // the SHA-256 of its bytes as read (empty: none).
    std::string settingsPath = {};
    std::string settingsSha256 = {};
};

// The station's own facts about a unit.
struct UnitRecord {
    int number = 0;
    std::string unitId;  // from --scan; empty: not scanned
    // An id an earlier unit of the run had: "retest" or "confirmed", and that unit's number;
    // empty and 0 otherwise, when the line leaves both out.
    std::string repeat = {};
    int repeatOf = 0;
};

// The line that opens a run's lines, before any port is touched: the ports as resolved.
std::string RunStartLine(const RecordContext& context, const std::vector<NamedPort>& ports,
                         std::chrono::system_clock::time_point when);

// How a run ended, for its last line. A new total is a field here and one in RunEndLine.
struct RunEnd {
    int units = 0;
    int passed = 0;
    int failed = 0;
    std::string reason;  // "done", "count-reached", "input-ended", "signal", "record-failed", ...
};
std::string RunEndLine(const RecordContext& context, const RunEnd& end,
                       std::chrono::system_clock::time_point when);

// What the station says of a port besides its units: a unit taken for one already done
// ("unit-kept"), a port occupied but silent ("unit-silent").
struct StationNote {
    std::string kind;
    NamedPort port;
    int unitNumber = 0;               // the unit it was taken for; 0: none
    std::optional<ParamBlock> block;  // the block read from the port; none: none read
    std::string message;
    // The station numbers its notes once per run, so that two alike (a port silent twice) are
    // two lines under keys of their own.
    int noteNumber = 0;
};
std::string StationNoteLine(const RecordContext& context, const StationNote& note,
                            std::chrono::system_clock::time_point when);

// The line telling of a torn end found in the record's file ("torn-line"): how many bytes, and
// the bytes as text when they were cut off.
std::string TornLineNote(const RecordContext& context, const TornEnd& torn,
                         std::chrono::system_clock::time_point when);

// One line of the production record; no trailing newline.
std::string LogLine(const std::string& operation, const PortResult& result,
                    const RecordContext& context, const UnitRecord* unit = nullptr);

// The record's line for a settings file that was refused before any port was touched.
std::string RefusedFileLogLine(const std::string& operation, const FileProblem& problem,
                               const RecordContext& context,
                               std::chrono::system_clock::time_point when);

}  // namespace oskaren::line
