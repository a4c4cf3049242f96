#pragma once

// What the CAN calculators (btr, filter explain, filter make) print: a text for people and the
// fields of the --json document, made from typed results here and nowhere else.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/acceptance_filter.h"
#include "model/bit_timing_search.h"
#include "model/filter_make.h"

namespace oskaren::ctl {

// The words of the filter modes, frame formats and frame kinds, as the options take them and the
// answers give them.
template <typename Value>
struct NamedValue {
    const char* name;
    Value value;
};
inline constexpr NamedValue<CanFilterMode> FILTER_MODE_NAMES[] = {{"single", CanFilterMode::Single},
                                                                  {"dual", CanFilterMode::Dual}};
inline constexpr NamedValue<CanFrameFormat> FRAME_FORMAT_NAMES[] = {
    {"standard", CanFrameFormat::Standard}, {"extended", CanFrameFormat::Extended}};

// Which frames a filter passes by their RTR bit.
enum class FrameKind { Any, Data, Remote };
inline constexpr NamedValue<FrameKind> FRAME_KIND_NAMES[] = {
    {"any", FrameKind::Any}, {"data", FrameKind::Data}, {"remote", FrameKind::Remote}};

// The name of value in names.
template <typename Value, std::size_t N>
const char* NameOf(const NamedValue<Value> (&names)[N], Value value) {
    for (const NamedValue<Value>& named : names) {
        if (named.value == value) {
            return named.name;
        }
    }
    return names[0].name;
}

const char* ModeName(CanFilterMode mode);
const char* FormatName(CanFrameFormat format);

// The RTR bit a filter compares for kind: none for any frame, 1 for remote frames, 0 for data.
MaskedBits RtrBits(FrameKind kind);

struct Answer {
    std::string text;  // whole lines
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
};

// The pairs for the request, best first, one line each under a heading; those that break a
// bit-timing rule only with all (or when no pair keeps every rule), marked with the rule.
Answer BtrAnswer(const BtrRequest& request, const std::vector<BtrCandidate>& candidates, bool all);

// What a pair asks of the controller: rate, sample point, SJW, sampling, quanta, tolerance,
// the rules it breaks and the baud item whose preset it is.
Answer BtrDecodeAnswer(const BtrBytes& bytes);

struct FilterSetting {
    FilterBytes bytes;
    CanFilterMode mode = CanFilterMode::Single;
    CanFrameFormat format = CanFrameFormat::Standard;
    std::optional<bool> receiveAll;  // the port's receive-all box, when read from a file
};

// What the code and mask let through: each filter, and for dual filters both together.
Answer ExplainAnswer(const FilterSetting& setting);

// The code and mask texts that were made, how many identifiers pass besides those asked for,
// and the explanation of the result.
Answer MakeAnswer(const MadeFilter& made, CanFilterMode mode, CanFrameFormat format);

}  // namespace oskaren::ctl
