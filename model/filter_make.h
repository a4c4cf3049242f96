#pragma once

#include <array>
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
    // No filter set of the mode lets fewer extra through: every search below is exhaustive.
    bool tightest = true;
};

// What else a made filter must keep to besides its identifiers.
struct MakeConstraints {
    std::vector<IdRange> exclude;    // identifiers that must not pass
    MaskedBits rtr;                  // bit 0: 1 remote frames only, 0 data frames only; care 0: any
    std::array<MaskedBits, 2> data;  // the first two data bytes; care 0: any
};

enum class MakeProblem {
    None,
    NoIds,
    IdOutOfRange,      // a range that is backwards or reaches past HighestId(format)
    RtrNotCompared,    // dual filters of extended frames compare no RTR bit
    DataNotCompared,   // only a single filter of standard frames compares both data bytes for
                       // every frame it passes
    ExcludedIsWanted,  // an identifier both asked for and excluded
    DataOfRemote,      // data bytes asked of remote frames only, which carry none
};

// Whether the request makes sense for the mode and format, before any search.
MakeProblem CheckMake(std::span<const IdRange> ranges, CanFilterMode mode, CanFrameFormat format,
                      const MakeConstraints& constraints = {});

// The code and mask that let through exactly the identifiers of ranges when the mode can say
// so, otherwise the filter set with the fewest other identifiers, RTR and data bytes compared as
// constraints asks and no excluded identifier let through. Nothing when CheckMake finds a
// problem, or when every filter set of the mode that holds the identifiers lets an excluded one
// through.
//
// One filter lets through a set of identifiers whose free bits may take every value, so the
// tightest single filter keeps the bits all wanted identifiers share. For two, every first
// filter over the bits in which the wanted identifiers differ is tried with the smallest second
// filter for what it leaves out, which finds the best pair: at most 3^11 first filters for
// standard frames, 3^16 for extended ones (which compare ID.28-13 only), fewer where a branch
// cannot beat the best found; the number of ranges adds only a pass over the wanted
// identifiers.
std::optional<MadeFilter> MakeFilter(std::span<const IdRange> ranges, CanFilterMode mode,
                                     CanFrameFormat format,
                                     const MakeConstraints& constraints = {});

}  // namespace oskaren
