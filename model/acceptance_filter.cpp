/*
 * Converts acceptance filter registers to comparison patterns and back, tests frames against them,
 * and works out which identifiers get through. Tables of bit runs say where register bits land;
 * FilterPatterns and EncodeFilterPatterns walk the same tables through Layout and Field, so a
 * changed table reaches both directions. The registers mark ignored bits with 1 while a pattern's
 * care marks compared bits with 1, and the flip happens in those two functions. UnionOf sets RTR
 * and data aside and works on identifiers alone. Nothing is kept between calls.
 */
#include "model/acceptance_filter.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace oskaren {
namespace {

enum class Target { Id, Rtr, Data0, Data1 };

// A run of bits in one code/mask byte and where it lands in the frame.
struct BitRun {
    int byte;
    int shift;  // lowest bit of the run within the byte
    int width;
    Target target;
    int targetShift;  // lowest bit of the run within the identifier or data byte
};

// Code bytes 0x24 and 0x60 give identifier 0x24 << 3 | 0x60 >> 5 = 0x123.
constexpr BitRun SINGLE_STANDARD[] = {
    {0, 0, 8, Target::Id, 3},    {1, 5, 3, Target::Id, 0},    {1, 4, 1, Target::Rtr, 0},
    {2, 0, 8, Target::Data0, 0}, {3, 0, 8, Target::Data1, 0},
};
constexpr BitRun SINGLE_EXTENDED[] = {
    {0, 0, 8, Target::Id, 21}, {1, 0, 8, Target::Id, 13}, {2, 0, 8, Target::Id, 5},
    {3, 3, 5, Target::Id, 0},  {3, 2, 1, Target::Rtr, 0},
};
// Data0 is put together from two runs: low nibble 0xA in byte 1 and 0x5 in byte 3 give 0xA5.
constexpr BitRun DUAL_STANDARD_1[] = {
    {0, 0, 8, Target::Id, 3},    {1, 5, 3, Target::Id, 0},    {1, 4, 1, Target::Rtr, 0},
    {1, 0, 4, Target::Data0, 4}, {3, 0, 4, Target::Data0, 0},
};
constexpr BitRun DUAL_STANDARD_2[] = {
    {2, 0, 8, Target::Id, 3},
    {3, 5, 3, Target::Id, 0},
    {3, 4, 1, Target::Rtr, 0},
};
// No run lands below bit 13, so care stays 0 for ID.12-0 and for RTR.
constexpr BitRun DUAL_EXTENDED_1[] = {{0, 0, 8, Target::Id, 21}, {1, 0, 8, Target::Id, 13}};
constexpr BitRun DUAL_EXTENDED_2[] = {{2, 0, 8, Target::Id, 21}, {3, 0, 8, Target::Id, 13}};

// The spans point at constants that live as long as the program, so they may outlive the call.
// Their order is the filter order by which EncodeFilterPatterns pairs them with its patterns.
std::vector<std::span<const BitRun>> Layout(CanFilterMode mode, CanFrameFormat format) {
    if (mode == CanFilterMode::Single) {
        if (format == CanFrameFormat::Standard) {
            return {SINGLE_STANDARD};
        }
        return {SINGLE_EXTENDED};
    }
    if (format == CanFrameFormat::Standard) {
        return {DUAL_STANDARD_1, DUAL_STANDARD_2};
    }
    return {DUAL_EXTENDED_1, DUAL_EXTENDED_2};
}

// The pattern's field for a target; P is FilterPattern or const FilterPattern.
template <typename P>
auto& Field(P& pattern, Target target) {
    switch (target) {
        case Target::Id:
            return pattern.id;
        case Target::Rtr:
            return pattern.rtr;
        case Target::Data0:
            return pattern.data[0];
        case Target::Data1:
            break;
    }
    return pattern.data[1];
}

// XOR leaves the differing bits and care drops those that don't count. Against 0x120/0x7F0, 0x125
// leaves 0 and matches, while 0x130 leaves 0x10 and does not. A care of 0 matches any value.
bool Matches(const MaskedBits& bits, std::uint32_t value) {
    return ((value ^ bits.value) & bits.care) == 0;
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

int IdBits(CanFrameFormat format) {
    return format == CanFrameFormat::Standard ? 11 : 29;
}

// One pattern that says the same as a and b together, when there is one.
std::optional<MaskedBits> Merged(const MaskedBits& a, const MaskedBits& b) {
    // When b compares at least the bits a compares and agrees on them, a already covers it:
    // 0x123/0x7FF lies inside 0x120/0x7F0. Equal patterns end here too.
    if ((a.care & b.care) == a.care && Matches(a, b.value)) {
        return a;  // b lies inside a
    }
    if ((a.care & b.care) == b.care && Matches(b, a.value)) {
        return b;
    }
    // With equal care and one differing bit, both values of that bit pass, so it becomes free:
    // 0x120/0x7F0 and 0x130/0x7F0 give 0x120/0x7E0. Freeing two differing bits would let through
    // combinations that neither pattern allows.
    const std::uint32_t differ = (a.value ^ b.value) & a.care;
    if (a.care == b.care && std::popcount(differ) == 1) {
        return MaskedBits{a.value & ~differ, a.care & ~differ};
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t HighestId(CanFrameFormat format) {
    return (std::uint32_t{1} << IdBits(format)) - 1;
}

std::vector<FilterPattern> FilterPatterns(const FilterBytes& bytes, CanFilterMode mode,
                                          CanFrameFormat format) {
    std::vector<FilterPattern> patterns;
    for (const std::span<const BitRun> runs : Layout(mode, format)) {
        FilterPattern pattern;
        for (const BitRun& run : runs) {
            const std::uint32_t ones = (1u << run.width) - 1;
            const std::uint32_t code = (bytes.code[run.byte] >> run.shift) & ones;
            // The inversion also sets bits above the run, which the AND with ones removes. For
            // mask byte 0x1F and the run at shift 5, width 3, this gives care 7: all three bits
            // are compared.
            const std::uint32_t care = ~(bytes.mask[run.byte] >> run.shift) & ones;
            MaskedBits& field = Field(pattern, run.target);
            // OR, because one field may be gathered from several runs.
            field.care |= care << run.targetShift;
            field.value |= (code & care) << run.targetShift;
        }
        patterns.push_back(pattern);
    }
    return patterns;
}

FilterBytes EncodeFilterPatterns(std::span<const FilterPattern> patterns, CanFilterMode mode,
                                 CanFrameFormat format) {
    FilterBytes bytes;
    // Starts with every bit ignored, and the runs clear mask bits only where a pattern cares. If
    // fewer patterns than filters are given, a filter left over therefore passes every frame;
    // surplus patterns are ignored.
    bytes.mask.fill(0xFF);
    const std::vector<std::span<const BitRun>> layout = Layout(mode, format);
    for (std::size_t f = 0; f < layout.size() && f < patterns.size(); ++f) {
        for (const BitRun& run : layout[f]) {
            const std::uint32_t ones = (1u << run.width) - 1;
            const MaskedBits& field = Field(patterns[f], run.target);
            const std::uint32_t care = (field.care >> run.targetShift) & ones;
            // Cutting with care rather than ones leaves code 0 wherever the mask says ignore, so
            // equal filters encode to equal bytes.
            const std::uint32_t value = (field.value >> run.targetShift) & care;
            const auto byte = static_cast<std::size_t>(run.byte);
            bytes.code[byte] = static_cast<std::uint8_t>(bytes.code[byte] | value << run.shift);
            bytes.mask[byte] = static_cast<std::uint8_t>(bytes.mask[byte] & ~(care << run.shift));
        }
    }
    return bytes;
}

FilterPattern EffectivePattern(const FilterPattern& pattern) {
    FilterPattern effective = pattern;
    // Only a pattern that demands RTR = 1 loses its data comparisons; with RTR free, data frames
    // can still pass and must be compared.
    if (pattern.rtr.care != 0 && pattern.rtr.value != 0) {
        effective.data = {};
    }
    return effective;
}

bool Passes(const FilterPattern& pattern, const CanFrame& frame) {
    if (!Matches(pattern.id, frame.id) || !Matches(pattern.rtr, frame.rtr ? 1 : 0)) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.data.size(); ++i) {
        // A byte the frame does not carry is not compared.
        if (!frame.rtr && i < frame.data.size() && !Matches(pattern.data[i], frame.data[i])) {
            return false;
        }
    }
    return true;
}

bool FilterPasses(const FilterBytes& bytes, CanFilterMode mode, CanFrameFormat format,
                  const CanFrame& frame) {
    const std::vector<FilterPattern> patterns = FilterPatterns(bytes, mode, format);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&frame](const FilterPattern& p) { return Passes(p, frame); });
}

std::uint64_t IdCount(const MaskedBits& id, CanFrameFormat format) {
    // Care bits above the identifier width are cut off first, as they would lower the count.
    // Standard care 0x7F0 has 7 bits, leaving 4 free and 16 identifiers.
    const int free = IdBits(format) - std::popcount(id.care & HighestId(format));
    return std::uint64_t{1} << free;
}

std::optional<IdRange> IdRangeOf(const MaskedBits& id, CanFrameFormat format) {
    const std::uint32_t dontCare = ~id.care & HighestId(format);
    // Adding 1 to an unbroken run of low ones carries past all of them: 0x00F & 0x010 is 0, but
    // 0x0F0 & 0x0F1 is not. With no free bits the test also holds, and the range is a single
    // identifier.
    if ((dontCare & (dontCare + 1)) != 0) {
        return std::nullopt;  // the free bits are not the lowest ones
    }
    const std::uint32_t first = id.value & id.care & HighestId(format);
    return IdRange{first, first | dontCare};
}

IdUnion UnionOf(std::span<const FilterPattern> patterns, CanFrameFormat format) {
    IdUnion result;
    for (const FilterPattern& pattern : patterns) {
        MaskedBits id{pattern.id.value & HighestId(format), pattern.id.care & HighestId(format)};
        bool merged = false;
        // One pass is enough for two patterns; with more, a widened entry would not be tried
        // against the other kept ones.
        for (MaskedBits& kept : result.patterns) {
            if (const std::optional<MaskedBits> both = Merged(kept, id)) {
                kept = *both;
                merged = true;
                break;
            }
        }
        if (!merged) {
            result.patterns.push_back(id);
        }
    }
    // At most two patterns: what both let through is counted once.
    for (const MaskedBits& id : result.patterns) {
        result.count += IdCount(id, format);
    }
    if (result.patterns.size() == 2) {
        const MaskedBits& a = result.patterns[0];
        const MaskedBits& b = result.patterns[1];
        // Two patterns overlap when they agree on the bits both compare, and the overlap compares
        // the bits of either. 0x100/0x700 (256) and 0x020/0x0F0 (128) share 0x120/0x7F0 (16), so
        // the count is 368. ORing the values relies on value bits outside care being 0.
        if (((a.value ^ b.value) & a.care & b.care) == 0) {
            result.count -= IdCount({a.value | b.value, a.care | b.care}, format);
        }
    }
    for (const MaskedBits& id : result.patterns) {
        const std::optional<IdRange> range = IdRangeOf(id, format);
        if (!range) {
            // Ranges already added go too, so the list is either complete or empty.
            result.ranges.clear();
            break;
        }
        result.ranges.push_back(*range);
    }
    std::sort(result.ranges.begin(), result.ranges.end(),
              [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
    // The + 1 also joins ranges that merely touch. 0x110/0x7F0 and 0x120/0x7F0 differ in two bits
    // and stay two patterns, yet become the one range 0x110-0x12F. Sorting first makes this single
    // comparison enough.
    if (result.ranges.size() == 2 && result.ranges[1].first <= result.ranges[0].last + 1) {
        result.ranges[0].last = std::max(result.ranges[0].last, result.ranges[1].last);
        result.ranges.pop_back();
    }
    return result;
}

std::string IdText(std::uint32_t id, CanFrameFormat format) {
    return Hex(id, format == CanFrameFormat::Standard ? 3 : 8);
}

std::string MaskedIdText(const MaskedBits& id, CanFrameFormat format) {
    return IdText(id.value, format) + "/" + IdText(id.care & HighestId(format), format);
}

std::string IdRangeText(const IdRange& range, CanFrameFormat format) {
    if (range.first == range.last) {
        return IdText(range.first, format);
    }
    return IdText(range.first, format) + "-" + IdText(range.last, format);
}

std::string MaskedByteText(const MaskedBits& bits) {
    return Hex(bits.value, 2) + "/" + Hex(bits.care, 2);
}

}  // namespace oskaren
