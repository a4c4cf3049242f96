/*
 * Turns typed results into the JSON lines of the record. RecordHead starts each line; RunLine adds
 * kind and time for the run's own events, while LogLine and RefusedFileLogLine give operation,
 * start and end instead and have no kind. The JSON type is the ordered one, so keys come out in
 * the order they are first assigned here, and moving an assignment moves the field. Each finished
 * line goes through JsonText and carries no line break; the caller adds it. Nothing is kept
 * between calls.
 */
#include "line/record/record_line.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "line/record/record_files.h"
#include "line/record/sha256.h"
#include "model/hex_text.h"
#include "res/version.h"

namespace oskaren::line {
namespace {

nlohmann::ordered_json HashOrNull(const std::optional<ParamBlock>& block) {
    return block ? nlohmann::ordered_json(Sha256Hex(*block)) : nlohmann::ordered_json(nullptr);
}

// The fields of who and where that open every line of the record.
nlohmann::ordered_json RecordHead(const RecordContext& context) {
    nlohmann::ordered_json line;
    line["recordVersion"] = 1;
    line["tool"] = "oskarenctl";
    line["toolVersion"] = res::ProjectVersion();
    line["host"] = context.host;
    line["runId"] = context.runId;
    line["command"] = context.command;
    // Made an object at once, so that a run without tags gives {} and not null. A key given twice
    // keeps its first place and takes its last value.
    nlohmann::ordered_json tags = nlohmann::ordered_json::object();
    for (const auto& [key, value] : context.tags) {
        tags[key] = value;
    }
    line["tags"] = tags;
    line["settingsFile"] = TextOrNull(context.settingsFile);
    // Unlike the fields that turn null, this key is left out altogether when there is nothing to
    // warn of.
    if (!context.warnings.empty()) {
        line["warnings"] = context.warnings;
    }
    return line;
}

// The head, the kind of a run's own line and its time.
nlohmann::ordered_json RunLine(const RecordContext& context, const char* kind,
                               std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RecordHead(context);
    line["kind"] = kind;
    line["time"] = UtcTime(when);
    return line;
}

}  // namespace

std::string RunStartLine(const RecordContext& context, const std::vector<NamedPort>& ports,
                         std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RunLine(context, "run-start", when);
    line["settingsPath"] = TextOrNull(context.settingsPath);
    line["settingsSha256"] = TextOrNull(context.settingsSha256);
    // Made an array at once, so that an empty list of ports gives [] and not null.
    nlohmann::ordered_json named = nlohmann::ordered_json::array();
    for (const NamedPort& port : ports) {
        // The JSON library reads a list of pairs that each begin with a string as an object, so
        // each port becomes one object with four keys.
        named.push_back({{"port", port.name},
                         {"device", TextOrNull(port.device)},
                         {"byId", TextOrNull(port.byId)},
                         {"usbSerial", TextOrNull(port.usbSerial)}});
    }
    line["ports"] = named;
    return JsonText(line);
}

std::string StationNoteLine(const RecordContext& context, const StationNote& note,
                            std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RunLine(context, note.kind.c_str(), when);
    line["port"] = note.port.name;
    line["device"] = TextOrNull(note.port.device);
    // Unit 0 stands for no unit and becomes null, so a reader never meets it as a real number.
    line["unitNumber"] = note.unitNumber > 0 ? nlohmann::ordered_json(note.unitNumber) : nullptr;
    line["blockSha256"] = HashOrNull(note.block);
    line["message"] = note.message;
    line["noteNumber"] = note.noteNumber;
    return JsonText(line);
}

namespace {

// The torn bytes as a line's text. A NUL (a power cut can leave a file's last block zeroed) is
// text neither the database nor the tool's own reader of records takes: it is U+FFFD, as a byte
// that is no UTF-8 is when the line is written.
std::string TornText(const std::string& bytes) {
    // A NUL grows from one byte to the three of U+FFFD: the bytes 'a', 'b', NUL give a text of
    // five bytes. The reserved size is therefore only a first guess, and the string grows past it
    // when needed.
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        text += byte == '\0' ? std::string_view("\xEF\xBF\xBD") : std::string_view(&byte, 1);
    }
    return text;
}

}  // namespace

std::string TornLineNote(const RecordContext& context, const TornEnd& torn,
                         std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RunLine(context, "torn-line", when);
    // The count as found in the file, not the length of the text below, which replaced bytes can
    // make longer.
    line["bytes"] = torn.bytes;
    line["text"] = torn.text ? nlohmann::ordered_json(TornText(*torn.text)) : nullptr;
    line["message"] =
        std::string("the file ended in a line never finished (a writer ended mid-line): ") +
        (torn.text ? "cut off there and kept in this line's text"
                   : "too long for a line of the record, left in place and ended");
    return JsonText(line);
}

std::string RunEndLine(const RecordContext& context, const RunEnd& end,
                       std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RunLine(context, "run-end", when);
    line["units"] = end.units;
    line["passed"] = end.passed;
    line["failed"] = end.failed;
    line["reason"] = end.reason;
    return JsonText(line);
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Different:
            return "different";
        case Outcome::NotOpened:
            return "not-opened";
        case Outcome::Skipped:
            return "skipped";
        case Outcome::GatewayFailed:
            // Leaves the switch for the return below, which also answers for a value outside the
            // enum. With no default case, a compiler can warn when a new Outcome is not named
            // here.
            break;
    }
    return "gateway-failed";
}

void AddVersions(const PortResult& result, nlohmann::ordered_json& entry) {
    entry["firmwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->fwVersion)) : nullptr;
    entry["hardwareVersion"] =
        result.settings ? nlohmann::ordered_json(VersionText(result.settings->hwVersion)) : nullptr;
}

nlohmann::ordered_json SelfTestJson(const SelfTestStatus& status) {
    nlohmann::ordered_json selfTest;
    selfTest["replied"] = status.replied;
    // Without a reply the channel flags mean nothing, so both keys stay out and the object is just
    // {"replied": false}.
    if (status.replied) {
        selfTest["channelA"] = status.channelAOk ? "normal" : "faulty";
        selfTest["channelB"] = status.channelBOk ? "normal" : "faulty";
    }
    return selfTest;
}

std::string LogLine(const std::string& operation, const PortResult& result,
                    const RecordContext& context, const UnitRecord* unit) {
    nlohmann::ordered_json line = RecordHead(context);
    line["operation"] = operation;
    line["start"] = UtcTime(result.startedAt);
    line["end"] = UtcTime(result.endedAt);
    // Rounds to thousandths of a millisecond: 12.34567 becomes 12345.67, rounds to 12346 and is
    // written as 12.346.
    line["durationMs"] = std::round(result.elapsedMs * 1000.0) / 1000.0;
    line["port"] = result.port.name;
    line["device"] = TextOrNull(result.port.device);
    line["byId"] = TextOrNull(result.port.byId);
    line["usbProduct"] = TextOrNull(result.port.usbProduct);
    line["usbSerial"] = TextOrNull(result.port.usbSerial);
    // A line logged without a unit, as Record::Log does, still has unitNumber and unitId, both
    // null; a unit that was not scanned has its number and a null unitId.
    line["unitNumber"] = unit != nullptr ? nlohmann::ordered_json(unit->number) : nullptr;
    line["unitId"] = unit != nullptr ? TextOrNull(unit->unitId) : nullptr;
    if (unit != nullptr && !unit->repeat.empty()) {
        line["repeat"] = unit->repeat;
        line["repeatOf"] = unit->repeatOf;
    }
    // Called at this point because the place of the call decides where the two version keys stand
    // in the line.
    AddVersions(result, line);
    line["blockSha256"] = HashOrNull(result.sentBlock);
    line["foundSha256"] = HashOrNull(result.foundBlock);
    line["readBackSha256"] = HashOrNull(result.readBackBlock);
    line["written"] = result.written;
    line["verified"] = result.verified;
    line["writeSkipped"] = result.writeSkipped;
    line["verifySkipped"] = result.verifySkipped;
    // Null means the result holds no self-test at all; one that got no reply is an object with
    // replied false.
    line["selfTest"] = result.selfTest ? SelfTestJson(*result.selfTest) : nullptr;
    line["cloneSource"] = TextOrNull(context.cloneSource);
    line["cloneSourceSha256"] = TextOrNull(context.cloneSourceSha256);
    line["result"] = OutcomeName(result.outcome);
    line["reason"] = TextOrNull(result.reason);
    line["received"] = TextOrNull(result.received);
    line["message"] = result.message;
    return JsonText(line);
}

std::string RefusedFileLogLine(const std::string& operation, const FileProblem& problem,
                               const RecordContext& context,
                               std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line = RecordHead(context);
    line["operation"] = operation;
    // One moment serves as both start and end, in keeping with the duration of 0 below.
    line["start"] = UtcTime(when);
    line["end"] = UtcTime(when);
    line["durationMs"] = 0;
    line["port"] = nullptr;
    line["written"] = false;
    line["verified"] = false;
    // A result of its own, which OutcomeName never returns, so these lines can be told from those
    // of a port.
    line["result"] = "file-refused";
    line["reason"] = "bad-file";
    const std::string where = problem.where.empty() ? "" : problem.where + ": ";
    line["message"] = where + problem.what;
    return JsonText(line);
}

}  // namespace oskaren::line
