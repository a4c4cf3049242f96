#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/param_block.h"

namespace oskaren::line {

// Where a settings file is wrong and what is allowed there, e.g.
// where = "line 4, column 17" (syntax) or "portA.code" (a field), what = "expected four groups of
// one or two hex digits separated by blanks, such as \"00 00 00 01\"".
struct FileProblem {
    std::string where;
    std::string what;
    // Where it stands in the file, for the order of the report: the position of each key of the
    // path among its object's keys (PLACE_MISSING for a missing field), and an array's index.
    std::vector<std::size_t> place{};
};
inline constexpr std::size_t PLACE_MISSING = SIZE_MAX;

// Enough to show what is wrong with a file, few enough to read.
inline constexpr std::size_t MAX_LISTED_PROBLEMS = 20;

struct SettingsFile {
    GatewaySettings settings;  // what a write sends (versions are never sent)
    bool hasVersions = false;  // the file recorded firmware/hardware versions of a read
};

// A settings file is some 600 bytes; the cap leaves room for any hand-written one and bounds what
// a wrong file (a device, a log, a disk image) costs.
inline constexpr std::size_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;
inline constexpr const char* SETTINGS_FILE_TOO_LARGE =
    "is larger than 1 MiB; no settings file is that large";

// The whole file is checked; when it has problems nothing is returned and problems holds them in
// the order of the file (a syntax error is the only one found, since nothing after it can be
// read): the first MAX_LISTED_PROBLEMS, then one without a place that counts the rest. A text
// longer than SETTINGS_FILE_MAX_BYTES is refused before it is parsed.
std::optional<SettingsFile> ParseSettingsFile(std::string_view text,
                                              std::vector<FileProblem>& problems);
// As above, with only the first problem.
std::optional<SettingsFile> ParseSettingsFile(std::string_view text, FileProblem* problem);

// The file for these settings (pretty-printed JSON, two-space indent, trailing newline);
// versions included only when withVersions. Parse(Format(s)) gives s back; Format(Parse(f)) gives
// f back for every file this function writes.
std::string FormatSettingsFile(const GatewaySettings& settings, bool withVersions);

// The file's document as a JSON value, fields in file order: what FormatSettingsFile writes and
// --json embeds.
nlohmann::ordered_json SettingsToJson(const GatewaySettings& settings, bool withVersions);

// Field by field, in file order, what differs between two settings in the bytes a write sends
// (direction and both ports; never versions). Values are as the file writes them.
struct FieldDifference {
    std::string field;            // e.g. "portB.baud"
    nlohmann::ordered_json left;  // e.g. "500Kbps"
    nlohmann::ordered_json right;
};
std::vector<FieldDifference> CompareSettings(const GatewaySettings& left,
                                             const GatewaySettings& right);

// Each port whose baud list item names a rate other than its BTR pair gives (the window's
// tooltip warns of the same), as "portA": "baud 500Kbps, but BTR0 00 BTR1 14 give 1000 kbit/s".
// The blank and custom items name no rate.
std::vector<FileProblem> BaudMismatches(const GatewaySettings& settings);

}  // namespace oskaren::line
