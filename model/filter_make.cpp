#include "model/filter_make.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace oskaren {
namespace {

constexpr int MAX_EXACT_BITS = 13;       // 3^13 = 1,594,323 first filters to try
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

// The smallest pattern that holds cube and the identifiers of range.
MaskedBits Widened(const MaskedBits& cube, const IdRange& range, std::uint32_t all) {
    const std::uint32_t care = cube.care & ~((range.first ^ cube.value) | Spread(range));
    return {cube.value & care, care & all};
}

// Splits between ranges only: the first filter takes ranges[0, i), the second the rest. Linear
// in the ranges, with the second filters built from the end.
Pair BestSplit(std::span<const IdRange> ranges, std::uint32_t all) {
    std::vector<MaskedBits> rest(ranges.size());
    rest.back() = CubeOf(ranges.last(1), all);
    for (std::size_t i = ranges.size() - 1; i-- > 0;) {
        rest[i] = Widened(rest[i + 1], ranges[i], all);
    }
    Pair best{rest.front(), rest.front()};
    std::uint64_t bestSize = Size(rest.front(), all);
    MaskedBits first = CubeOf(ranges.first(1), all);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const std::uint64_t size = UnionSize(first, rest[i], all);
        if (size < bestSize) {
            best = {first, rest[i]};
            bestSize = size;
        }
        first = Widened(first, ranges[i], all);
    }
    return best;
}

// Every first filter within the bits where the wanted identifiers differ (the others are the
// same in any best pair), each with the smallest second filter that holds the rest. Patterns
// are base-3 numbers, one digit per differing bit: 0, 1, or 2 for "free". For each the table
// holds the AND and the OR of the wanted identifiers it holds (AND & ~OR nonzero: none).
Pair BestPair(std::span<const IdRange> ranges, std::uint32_t all) {
    const MaskedBits whole = CubeOf(ranges, all);
    std::vector<std::uint32_t> positions;
    for (int bit = 0; bit < 32; ++bit) {
        if ((all & ~whole.care) >> bit & 1) {
            positions.push_back(static_cast<std::uint32_t>(bit));
        }
    }
    const int v = static_cast<int>(positions.size());
    const auto vmask = static_cast<std::uint16_t>((1u << v) - 1);
    const auto expand = [&](std::uint32_t compact) {
        std::uint32_t id = whole.value;
        for (int i = 0; i < v; ++i) {
            id |= (compact >> i & 1) << positions[static_cast<std::size_t>(i)];
        }
        return id;
    };
    const auto wanted = [&](std::uint32_t id) {
        const auto after =
            std::upper_bound(ranges.begin(), ranges.end(), id,
                             [](std::uint32_t x, const IdRange& r) { return x < r.first; });
        return after != ranges.begin() && id <= std::prev(after)->last;
    };
    std::vector<std::size_t> pow3(static_cast<std::size_t>(v) + 1, 1);
    for (int i = 1; i <= v; ++i) {
        pow3[static_cast<std::size_t>(i)] = pow3[static_cast<std::size_t>(i) - 1] * 3;
    }
    const std::size_t patterns = pow3.back();
    std::vector<std::uint16_t> andOf(patterns), orOf(patterns);
    std::vector<int> digit(static_cast<std::size_t>(v), 0);
    const auto next = [&digit]() {
        for (int& d : digit) {
            if (++d < 3) {
                return;
            }
            d = 0;
        }
    };
    for (std::size_t p = 0; p < patterns; ++p, next()) {
        const auto star = std::find(digit.begin(), digit.end(), 2);
        if (star == digit.end()) {
            std::uint16_t compact = 0;
            for (int i = 0; i < v; ++i) {
                compact =
                    static_cast<std::uint16_t>(compact | digit[static_cast<std::size_t>(i)] << i);
            }
            const bool in = wanted(expand(compact));
            andOf[p] = in ? compact : vmask;
            orOf[p] = in ? compact : 0;
        } else {
            const std::size_t step = pow3[static_cast<std::size_t>(star - digit.begin())];
            andOf[p] = andOf[p - 2 * step] & andOf[p - step];
            orOf[p] = orOf[p - 2 * step] | orOf[p - step];
        }
    }
    const auto cubeAt = [&](std::size_t p) {
        const auto care = static_cast<std::uint16_t>(vmask & ~(andOf[p] ^ orOf[p]));
        return MaskedBits{static_cast<std::uint32_t>(andOf[p] & care), care};
    };
    const std::size_t allFree = patterns - 1;  // every digit 2
    std::size_t bestFirst = allFree;
    std::optional<MaskedBits> bestSecond;  // nothing: the first filter holds them all
    std::uint64_t bestSize = Size(cubeAt(allFree), vmask);
    std::fill(digit.begin(), digit.end(), 0);
    for (std::size_t p = 0; p < patterns; ++p, next()) {
        if ((andOf[p] & ~orOf[p]) != 0) {
            continue;  // holds no wanted identifier
        }
        MaskedBits first;
        std::uint16_t restAnd = vmask;
        std::uint16_t restOr = 0;
        std::size_t fixedSoFar = allFree;
        for (int i = 0; i < v; ++i) {
            const int d = digit[static_cast<std::size_t>(i)];
            if (d == 2) {
                continue;
            }
            first.care |= 1u << i;
            first.value |= static_cast<std::uint32_t>(d) << i;
            // The identifiers that agree with the first filter below digit i and not at it.
            const std::size_t other =
                fixedSoFar - static_cast<std::size_t>(1 + d) * pow3[static_cast<std::size_t>(i)];
            restAnd &= andOf[other];
            restOr |= orOf[other];
            fixedSoFar -= static_cast<std::size_t>(2 - d) * pow3[static_cast<std::size_t>(i)];
        }
        std::uint64_t size = Size(first, vmask);
        std::optional<MaskedBits> second;
        if ((restAnd & ~restOr) == 0) {
            const auto care = static_cast<std::uint16_t>(vmask & ~(restAnd ^ restOr));
            second = MaskedBits{static_cast<std::uint32_t>(restAnd & care), care};
            size = UnionSize(first, *second, vmask);
        }
        if (size < bestSize) {
            bestSize = size;
            bestFirst = p;
            bestSecond = second;
        }
    }
    // The first filter shrunk to what it holds: no larger, and the rest stays with the second.
    const MaskedBits first = cubeAt(bestFirst);
    const auto widen = [&](const MaskedBits& compact) {
        MaskedBits id{whole.value, whole.care};
        for (int i = 0; i < v; ++i) {
            const std::uint32_t at = positions[static_cast<std::size_t>(i)];
            id.care |= (compact.care >> i & 1) << at;
            id.value |= (compact.value >> i & 1) << at;
        }
        return id;
    };
    return {widen(first), widen(bestSecond.value_or(first))};
}

FilterPattern IdOnly(const MaskedBits& id, int shift) {
    FilterPattern pattern;
    pattern.id = {id.value << shift, id.care << shift};
    return pattern;
}

}  // namespace

std::optional<MadeFilter> MakeFilter(std::span<const IdRange> ranges, CanFilterMode mode,
                                     CanFrameFormat format) {
    const std::uint32_t highest = HighestId(format);
    if (ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [highest](const IdRange& r) {
            return r.first > r.last || r.last > highest;
        })) {
        return std::nullopt;
    }
    const std::vector<IdRange> joined = Joined({ranges.begin(), ranges.end()});
    MadeFilter made;
    for (const IdRange& range : joined) {
        made.wanted += std::uint64_t{range.last} - range.first + 1;
    }
    if (mode == CanFilterMode::Single) {
        made.patterns = {IdOnly(CubeOf(joined, highest), 0)};
    } else {
        const int shift = format == CanFrameFormat::Extended ? DUAL_EXTENDED_SHIFT : 0;
        std::vector<IdRange> compared;
        for (const IdRange& range : joined) {
            compared.push_back({range.first >> shift, range.last >> shift});
        }
        compared = Joined(std::move(compared));
        const std::uint32_t all = highest >> shift;
        const MaskedBits whole = CubeOf(compared, all);
        const bool exact = std::popcount(all & ~whole.care) <= MAX_EXACT_BITS;
        const Pair pair = exact ? BestPair(compared, all) : BestSplit(compared, all);
        made.patterns = {IdOnly(pair.first, shift), IdOnly(pair.second, shift)};
        made.tightest = exact;
    }
    made.bytes = EncodeFilterPatterns(made.patterns, mode, format);
    made.extra = UnionOf(made.patterns, format).count - made.wanted;
    if (made.extra == 0) {
        made.tightest = true;
    }
    return made;
}

}  // namespace oskaren
