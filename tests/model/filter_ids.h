#pragma once

#include <cstdint>
#include <vector>

#include "model/acceptance_filter.h"

namespace oskaren {

// Every standard identifier; for extended ones, the given ones with their neighbours, each
// single bit and its complement, and a fixed pseudo-random sample, since 2^29 are too many.
std::vector<std::uint32_t> IdsToTry(CanFrameFormat format,
                                    const std::vector<std::uint32_t>& around);

}  // namespace oskaren
