#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/acceptance_filter.h"
#include "model/bit_timing.h"

namespace oskaren::ctl {

// A bit rate in bit/s: a decimal number with an optional k (thousands) or M (millions), such as
// "83.333k", "1M" or "500000", or a baud list item of the window, such as "500Kbps" (its
// preset's rate: "666Kbps" is 666.667 kbit/s); nothing for anything else or a rate that is not
// above zero.
std::optional<double> ParseBitRate(std::string_view text);

// A sample point in percent, "87.5" or "87.5%", from 1 to 99; nothing for anything else.
std::optional<double> ParseSamplePoint(std::string_view text);

// A BTR0 or BTR1 byte: one or two hex digits, "0x" optional; nothing for anything else.
std::optional<std::uint8_t> ParseBtrByte(std::string_view text);

// "0x123" or "0x100-0x17F": hexadecimal identifiers with their "0x", or without it when hex is
// set. Nothing, and why in problem, for anything else, a backwards range or one past the
// format's highest identifier.
std::optional<IdRange> ParseIdRange(std::string_view text, CanFrameFormat format, bool hex,
                                    std::string* problem);

// --data N=VALUE or N=VALUE/COMPARED: data byte N (1 or 2) is VALUE in the bits COMPARED (all
// eight when left out), both hex bytes with "0x". Nothing (and why) for anything else.
std::optional<std::pair<int, MaskedBits>> ParseDataCondition(std::string_view text,
                                                             std::string* problem);

// A port's code and mask from the window's texts: one of four bytes each for single filter,
// two of two bytes each for dual. Nothing (and why in problem) when they do not fit.
std::optional<FilterBytes> FilterBytesFromTexts(const std::vector<std::string>& code,
                                                const std::vector<std::string>& mask,
                                                CanFilterMode mode, std::string* problem);

}  // namespace oskaren::ctl
