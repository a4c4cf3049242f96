#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/acceptance_filter.h"

namespace oskaren {

struct MadeFilter {
    FilterBytes bytes;
    std::vector<FilterPattern> patterns;  // one per filter of the mode
    std::uint64_t wanted = 0;             // identifiers asked for
    std::uint64_t extra = 0;              // identifiers that pass besides them
    bool tightest = true;                 // no filter set of the mode lets fewer extra through
};

// The code and mask that let through exactly the identifiers of ranges when the mode can say
// so, otherwise the filter set with the fewest other identifiers. RTR and data bytes are left
// free. Nothing for no ranges, or for a range that is empty or reaches past HighestId(format).
//
// One filter lets through a set of identifiers whose free bits may take every value, so the
// tightest single filter keeps the bits all wanted identifiers share. For two, every first
// filter is tried with the tightest second filter for what it leaves out, which finds the best
// pair; its cost grows as 3 to the power of the bits in which the wanted identifiers differ,
// so past 13 such bits (dual extended filters only, which compare 16 bits) only splits between
// the ranges are tried and tightest may be false.
std::optional<MadeFilter> MakeFilter(std::span<const IdRange> ranges, CanFilterMode mode,
                                     CanFrameFormat format);

}  // namespace oskaren
