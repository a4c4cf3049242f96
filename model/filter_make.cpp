#include "model/filter_make.h"

#include <algorithm>
#include <array>
#include <bit>

namespace oskaren {
namespace {

constexpr int DUAL_EXTENDED_SHIFT = 13;  // dual filters ignore ID.12-0 of extended frames

// Sorted, with overlapping and touching ranges joined.
std::vector<IdRange> Joined(std::vector<IdRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
    std::vector<IdRange> joined;
    for (const IdRange& range : ranges) {
        if (!joined.empty() && range.first <= std::uint64_t{joined.back().last} + 1) {
            joined.back().last = std::max(joined.back().last, range.last);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

// The bits that take both values within the range: every bit below the highest that differs.
std::uint32_t Spread(const IdRange& range) {
    const int width = std::bit_width(range.first ^ range.last);
    return width == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
}

// The smallest pattern that holds every identifier of the ranges, within bits wide.
MaskedBits CubeOf(std::span<const IdRange> ranges, std::uint32_t all) {
    std::uint32_t varying = 0;
    for (const IdRange& range : ranges) {
        varying |= (range.first ^ ranges.front().first) | Spread(range);
    }
    const std::uint32_t care = all & ~varying;
    return {ranges.front().first & care, care};
}

std::uint64_t Size(const MaskedBits& cube, std::uint32_t all) {
    return std::uint64_t{1} << std::popcount(all & ~cube.care);
}

std::uint64_t UnionSize(const MaskedBits& a, const MaskedBits& b, std::uint32_t all) {
    std::uint64_t size = Size(a, all) + Size(b, all);
    if (((a.value ^ b.value) & a.care & b.care) == 0) {
        size -= Size({a.value | b.value, a.care | b.care}, all);
    }
    return size;
}

struct Pair {
    MaskedBits first;
    MaskedBits second;
};

// The smallest x >= from with (x & care) == value within the bits of all; nothing when none.
std::optional<std::uint32_t> FirstMemberFrom(const MaskedBits& cube, std::uint32_t from,
                                             std::uint32_t all) {
    const std::uint32_t differ = (from ^ cube.value) & cube.care;
    if (differ == 0) {
        return from;
    }
    const int high = std::bit_width(differ) - 1;
    const std::uint32_t below = static_cast<std::uint32_t>((std::uint64_t{2} << high) - 1);
    if (cube.value >> high & 1) {
        // Raise that bit, keep what lies above it, and take the lowest values below.
        return (from & ~below & ~cube.care) | cube.value;
    }
    // Carry into the lowest free bit above it that from leaves 0.
    const std::uint32_t carry = all & ~cube.care & ~from & ~below;
    if (carry == 0) {
        return std::nullopt;
    }
    const std::uint32_t bit = carry & (~carry + 1);
    return (from & ~cube.care & ~(bit | (bit - 1))) | bit | cube.value;
}

bool Meets(const MaskedBits& cube, std::span<const IdRange> ranges, std::uint32_t all) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const IdRange& range) {
        const std::optional<std::uint32_t> first = FirstMemberFrom(cube, range.first, all);
        return first && *first <= range.last;
    });
}

// The AND and the OR of a set of identifiers: the set's smallest pattern, or no identifier at
// all while the AND has a bit that the OR lacks.
struct Hull {
    std::uint32_t andOf;
    std::uint32_t orOf;

    bool Empty() const { return (andOf & ~orOf) != 0; }
    void Add(const Hull& other) {
        andOf &= other.andOf;
        orOf |= other.orOf;
    }
    MaskedBits Cube(std::uint32_t all) const {
        const std::uint32_t care = all & ~(andOf ^ orOf);
        return {andOf & care, care};
    }
};

// Finds the best pair by trying every first filter over the bits in which the wanted
// identifiers differ (any best pair fixes the others to their common value), each with the
// smallest second filter that holds what the first leaves out. What the first leaves out is the
// union, over its fixed bits, of the wanted identifiers with the other value at that bit, so
// its smallest pattern comes from two hulls per bit. A branch stops once neither its first
// filter nor what it leaves out can get below the best union found: both only grow.
class PairSearch {
public:
    PairSearch(std::span<const IdRange> wanted, std::span<const IdRange> excluded,
               std::uint32_t all)
        : m_wanted(wanted), m_excluded(excluded), m_all(all) {
        const MaskedBits whole = CubeOf(wanted, all);
        for (int bit = 31; bit >= 0; --bit) {
            if ((all & ~whole.care) >> bit & 1) {
                m_positions.push_back(bit);
            }
        }
        m_byBit.assign(m_positions.size(), {Hull{all, 0}, Hull{all, 0}});
        for (const IdRange& range : wanted) {
            for (std::uint64_t id = range.first; id <= range.last; ++id) {
                for (std::size_t i = 0; i < m_positions.size(); ++i) {
                    m_byBit[i][id >> m_positions[i] & 1].Add(
                        {static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id)});
                }
            }
        }
        m_whole = whole;
    }

    // Nothing when every pair lets an excluded identifier through.
    std::optional<Pair> Best() {
        if (!Meets(m_whole, m_excluded, m_all)) {
            m_best = {m_whole, m_whole};
            m_bestSize = Size(m_whole, m_all);
            m_found = true;
        }
        Search(0, m_whole, Hull{m_all, 0}, 0);
        if (!m_found) {
            return std::nullopt;
        }
        // The first filter shrunk to the wanted identifiers it holds: no larger, and whatever
        // it gives up the second holds already.
        Hull held{m_all, 0};
        for (const IdRange& range : m_wanted) {
            for (std::uint64_t id = range.first; id <= range.last; ++id) {
                const auto one = static_cast<std::uint32_t>(id);
                if (((one ^ m_best.first.value) & m_best.first.care) == 0) {
                    held.Add({one, one});
                }
            }
        }
        const MaskedBits first = held.Cube(m_all);
        if (m_bestIsOne) {
            return Pair{first, first};
        }
        // The first filter holds the lowest identifier asked for.
        if (((m_wanted.front().first ^ first.value) & first.care) != 0) {
            return Pair{m_best.second, first};
        }
        return Pair{first, m_best.second};
    }

private:
    void Search(std::size_t at, const MaskedBits& first, const Hull& rest, int freeBits) {
        const std::uint64_t restSize = rest.Empty() ? 0 : Size(rest.Cube(m_all), m_all);
        if (m_found && std::max(restSize, std::uint64_t{1} << freeBits) >= m_bestSize) {
            return;
        }
        if (at == m_positions.size()) {
            Consider(first, rest);
            return;
        }
        const std::uint32_t bit = std::uint32_t{1} << m_positions[at];
        for (const std::uint32_t value : {0u, 1u}) {
            Hull left = rest;
            left.Add(m_byBit[at][1 - value]);
            Search(at + 1, {(first.value & ~bit) | (value ? bit : 0), first.care | bit}, left,
                   freeBits);
        }
        Search(at + 1, first, rest, freeBits + 1);
    }

    void Consider(const MaskedBits& first, const Hull& rest) {
        if (rest.Empty()) {
            return;  // the first holds them all: the whole pattern, tried at the start
        }
        const MaskedBits second = rest.Cube(m_all);
        const std::uint64_t size = UnionSize(first, second, m_all);
        if ((m_found && size >= m_bestSize) || Meets(first, m_excluded, m_all) ||
            Meets(second, m_excluded, m_all)) {
            return;
        }
        m_best = {first, second};
        m_bestSize = size;
        m_bestIsOne = false;
        m_found = true;
    }

    std::span<const IdRange> m_wanted;
    std::span<const IdRange> m_excluded;
    std::uint32_t m_all;
    MaskedBits m_whole;
    std::vector<int> m_positions;              // the differing bits, highest first
    std::vector<std::array<Hull, 2>> m_byBit;  // wanted identifiers with that bit 0, 1
    Pair m_best;
    std::uint64_t m_bestSize = 0;
    bool m_bestIsOne = true;
    bool m_found = false;
};

FilterPattern IdOnly(const MaskedBits& id, int shift) {
    FilterPattern pattern;
    pattern.id = {id.value << shift, id.care << shift};
    return pattern;
}

}  // namespace

MakeProblem CheckMake(std::span<const IdRange> ranges, CanFilterMode mode, CanFrameFormat format,
                      const MakeConstraints& constraints) {
    const std::uint32_t highest = HighestId(format);
    const auto outside = [highest](const IdRange& r) {
        return r.first > r.last || r.last > highest;
    };
    if (ranges.empty()) {
        return MakeProblem::NoIds;
    }
    if (std::any_of(ranges.begin(), ranges.end(), outside) ||
        std::any_of(constraints.exclude.begin(), constraints.exclude.end(), outside)) {
        return MakeProblem::IdOutOfRange;
    }
    const bool dualExtended = mode == CanFilterMode::Dual && format == CanFrameFormat::Extended;
    if (constraints.rtr.care != 0 && dualExtended) {
        return MakeProblem::RtrNotCompared;
    }
    const bool data = constraints.data[0].care != 0 || constraints.data[1].care != 0;
    if (data && (mode == CanFilterMode::Dual || format == CanFrameFormat::Extended)) {
        return MakeProblem::DataNotCompared;
    }
    if (data && constraints.rtr.care != 0 && constraints.rtr.value != 0) {
        return MakeProblem::DataOfRemote;
    }
    for (const IdRange& wanted : ranges) {
        for (const IdRange& excluded : constraints.exclude) {
            if (wanted.first <= excluded.last && excluded.first <= wanted.last) {
                return MakeProblem::ExcludedIsWanted;
            }
        }
    }
    return MakeProblem::None;
}

std::optional<MadeFilter> MakeFilter(std::span<const IdRange> ranges, CanFilterMode mode,
                                     CanFrameFormat format, const MakeConstraints& constraints) {
    if (CheckMake(ranges, mode, format, constraints) != MakeProblem::None) {
        return std::nullopt;
    }
    const std::uint32_t highest = HighestId(format);
    const std::vector<IdRange> joined = Joined({ranges.begin(), ranges.end()});
    const std::vector<IdRange> excluded = Joined(constraints.exclude);
    MadeFilter made;
    for (const IdRange& range : joined) {
        made.wanted += std::uint64_t{range.last} - range.first + 1;
    }
    if (mode == CanFilterMode::Single) {
        const MaskedBits cube = CubeOf(joined, highest);
        if (Meets(cube, excluded, highest)) {
            return std::nullopt;
        }
        made.patterns = {IdOnly(cube, 0)};
    } else {
        // Dual filters of extended frames compare ID.28-13 only: blocks of 8,192 identifiers.
        const int shift = format == CanFrameFormat::Extended ? DUAL_EXTENDED_SHIFT : 0;
        const auto compared = [shift](const std::vector<IdRange>& ids) {
            std::vector<IdRange> blocks;
            for (const IdRange& range : ids) {
                blocks.push_back({range.first >> shift, range.last >> shift});
            }
            return Joined(std::move(blocks));
        };
        const std::vector<IdRange> wantedBlocks = compared(joined);
        const std::vector<IdRange> excludedBlocks = compared(excluded);
        const std::optional<Pair> pair =
            PairSearch(wantedBlocks, excludedBlocks, highest >> shift).Best();
        if (!pair) {
            return std::nullopt;
        }
        made.patterns = {IdOnly(pair->first, shift), IdOnly(pair->second, shift)};
    }
    for (FilterPattern& pattern : made.patterns) {
        pattern.rtr = constraints.rtr;
        pattern.data = constraints.data;
    }
    made.bytes = EncodeFilterPatterns(made.patterns, mode, format);
    made.extra = UnionOf(made.patterns, format).count - made.wanted;
    return made;
}

}  // namespace oskaren
