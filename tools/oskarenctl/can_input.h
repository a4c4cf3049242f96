#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/acceptance_filter.h"

namespace oskaren::ctl {

// A bit rate in bit/s: a decimal number with an optional k (thousands) or M (millions), such as
// "83.333k", "1M" or "500000"; nothing for anything else or a rate that is not above zero.
std::optional<double> ParseBitRate(std::string_view text);

// "0x123", "123" or "0x100-0x17F": hexadecimal, the prefix optional; nothing for anything else,
// a backwards range or one past the format's highest identifier.
std::optional<IdRange> ParseIdRange(std::string_view text, CanFrameFormat format);

// A port's code and mask from the window's texts: one of four bytes each for single filter,
// two of two bytes each for dual. Nothing (and why in problem) when they do not fit.
std::optional<FilterBytes> FilterBytesFromTexts(const std::vector<std::string>& code,
                                                const std::vector<std::string>& mask,
                                                CanFilterMode mode, std::string* problem);

}  // namespace oskaren::ctl
