/*
 * Builds the identifier lists on which filter tests try a filter, complete for standard frames and
 * selected for extended ones.
 */
#include "tests/model/filter_ids.h"

namespace oskaren {

std::vector<std::uint32_t> IdsToTry(CanFrameFormat format,
                                    const std::vector<std::uint32_t>& around) {
    const std::uint32_t highest = HighestId(format);
    std::vector<std::uint32_t> ids;
    if (format == CanFrameFormat::Standard) {
        for (std::uint32_t id = 0; id <= highest; ++id) {
            ids.push_back(id);
        }
        return ids;
    }
    for (const std::uint32_t id : around) {
        // Unsigned wrap-around and the mask keep neighbours in range: below 0 comes the highest
        // identifier, above the highest comes 0.
        for (const std::uint32_t near : {id - 1, id, id + 1}) {
            ids.push_back(near & highest);
        }
    }
    for (int bit = 0; bit < 29; ++bit) {
        ids.push_back(std::uint32_t{1} << bit);
        ids.push_back(highest & ~(std::uint32_t{1} << bit));
    }
    // The fixed seed repeats the same sample on each run. The shift drops the lowest bits, which
    // have short periods in such a generator.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        ids.push_back((state >> 3) & highest);
    }
    return ids;
}

}  // namespace oskaren
