#pragma once

#include <span>
#include <string>
#include <string_view>

namespace oskaren::line {

// The word of words nearest to typed by edit distance (insertions, deletions, substitutions and
// swaps of neighbours, each counting 1), the first of equals; empty when none is within half of
// typed's length, so that a word typed far off draws no wild guess.
std::string NearestWord(std::string_view typed, std::span<const std::string_view> words);

}  // namespace oskaren::line
