/*
 * Checks the search that turns wanted identifier ranges into the code and mask bytes of a CAN
 * acceptance filter, one filter in single mode or two in dual mode. The fixed cases compare the
 * made bytes with known texts, send them through the text form and back, and let FilterPatterns
 * and FilterPasses judge the result. A randomized test compares the number of passing identifiers
 * with a brute-force search over a small window. The rest covers refused input, constraints on
 * RTR, data and excluded identifiers, and the largest search for dual extended filters. Random
 * numbers come from fixed seeds, so a failure repeats.
 */
#include "model/filter_make.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "model/hex_text.h"
#include "tests/model/filter_ids.h"

namespace oskaren {
namespace {

constexpr auto Single = CanFilterMode::Single;
constexpr auto Dual = CanFilterMode::Dual;
constexpr auto Standard = CanFrameFormat::Standard;
constexpr auto Extended = CanFrameFormat::Extended;

// Both ends belong to a range, and ranges may overlap, since one hit is enough.
bool Wanted(const std::vector<IdRange>& ranges, std::uint32_t id) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [id](const IdRange& r) { return r.first <= id && id <= r.last; });
}

// The texts the window would show for the made bytes, read back as a write reads them.
FilterBytes ThroughTexts(const FilterBytes& bytes, CanFilterMode mode) {
    FilterBytes back;
    if (mode == Single) {
        const auto code = FilterTextBytes(SingleFilterText(bytes.code), 4);
        const auto mask = FilterTextBytes(SingleFilterText(bytes.mask), 4);
        EXPECT_TRUE(code && mask);
        std::copy(code->begin(), code->end(), back.code.begin());
        std::copy(mask->begin(), mask->end(), back.mask.begin());
        return back;
    }
    // Half 0 fills bytes 0 and 1, the first filter; half 1 fills bytes 2 and 3, the second.
    for (std::size_t half = 0; half < 2; ++half) {
        const auto code =
            FilterTextBytes(DualFilterText(bytes.code[2 * half], bytes.code[2 * half + 1]), 2);
        const auto mask =
            FilterTextBytes(DualFilterText(bytes.mask[2 * half], bytes.mask[2 * half + 1]), 2);
        EXPECT_TRUE(code && mask);
        std::copy(code->begin(), code->end(), back.code.begin() + 2 * half);
        std::copy(mask->begin(), mask->end(), back.mask.begin() + 2 * half);
    }
    return back;
}

TEST(MakeFilter, PassesWhatWasAskedAndCountsTheRest) {
    // A set mask bit means "not compared". A standard identifier sits in the top 11 bits of its
    // filter, so 0x100 becomes 0x100 << 5 = 0x2000, and the range up to 0x17F frees 0x7F << 5 =
    // 0x0FE0. The RTR bit and the four bits below it are free too, which adds 0x1F and gives 0F
    // FF. Single extended filters shift by 3 instead, and dual extended ones hold just the upper
    // 16 identifier bits.
    const struct {
        const char* name;
        CanFilterMode mode;
        CanFrameFormat format;
        std::vector<IdRange> ranges;
        std::uint64_t extra;
        bool tightest;
        const char* code;  // single: one text; dual: both texts, joined by " | "
        const char* mask;
    } cases[] = {
        {"one aligned range",
         Single,
         Standard,
         {{0x100, 0x17F}},
         0,
         true,
         "20 00 00 00 ",
         "0F FF FF FF "},
        {"one identifier",
         Single,
         Standard,
         {{0x7FF, 0x7FF}},
         0,
         true,
         "FF E0 00 00 ",
         "00 1F FF FF "},
        {"one past an aligned range",
         Single,
         Standard,
         {{0x100, 0x180}},
         127,
         true,
         "20 00 00 00 ",
         "1F FF FF FF "},
        {"everything", Single, Standard, {{0x000, 0x7FF}}, 0, true, "00 00 00 00 ", "FF FF FF FF "},
        {"overlapping ranges",
         Single,
         Standard,
         {{0x100, 0x13F}, {0x120, 0x17F}},
         0,
         true,
         "20 00 00 00 ",
         "0F FF FF FF "},
        {"extended low byte",
         Single,
         Extended,
         {{0x18DAF100, 0x18DAF1FF}},
         0,
         true,
         "C6 D7 88 00 ",
         "00 00 07 FF "},
        {"two identifiers",
         Dual,
         Standard,
         {{0x100, 0x100}, {0x200, 0x200}},
         0,
         true,
         "20 00 | 40 00",
         "00 1F | 00 1F"},
        {"two ranges",
         Dual,
         Standard,
         {{0x300, 0x30F}, {0x100, 0x17F}},
         0,
         true,
         "20 00 | 60 00",
         "0F FF | 01 FF"},
        // {0, 4} and {3, 7}: no split by order finds it.
        {"pairs by a bit",
         Dual,
         Standard,
         {{0, 0}, {3, 4}, {7, 7}},
         0,
         true,
         "00 00 | 00 60",
         "00 9F | 00 9F"},
        {"three identifiers",
         Dual,
         Standard,
         {{0x100, 0x100}, {0x200, 0x200}, {0x400, 0x400}},
         2,
         true,
         "20 00 | 00 00",
         "00 1F | C0 1F"},
        {"extended blocks",
         Dual,
         Extended,
         {{0x18DA0000, 0x18DBFFFF}},
         0,
         true,
         "C6 D0 | C6 D0",
         "00 0F | 00 0F"},
        {"one extended identifier",
         Dual,
         Extended,
         {{0x123, 0x123}},
         8191,
         true,
         "00 00 | 00 00",
         "00 00 | 00 00"},
        // Sixteen differing bits: still searched whole, so proven the fewest.
        {"extended far apart",
         Dual,
         Extended,
         {{0x0, 0x0}, {0x1FFFFFFF, 0x1FFFFFFF}},
         2 * 8192 - 2,
         true,
         "00 00 | FF FF",
         "00 00 | 00 00"},
        {"extended far apart, the first two together",
         Dual,
         Extended,
         {{0x0, 0x1FFF}, {0x10000000, 0x10001FFF}, {0x1FFFE000, 0x1FFFFFFF}},
         0,
         true,
         "00 00 | FF FF",
         "80 00 | 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MadeFilter> made = MakeFilter(c.ranges, c.mode, c.format);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->extra, c.extra);
        EXPECT_EQ(made->tightest, c.tightest);
        const FilterBytes& b = made->bytes;
        if (c.mode == Single) {
            EXPECT_EQ(SingleFilterText(b.code), c.code);
            EXPECT_EQ(SingleFilterText(b.mask), c.mask);
        } else {
            // In "three identifiers" the first filter takes 0x100 alone. The second has code 0 and
            // mask C0 1F, which frees the identifier bits 0x600, so it passes 0x000, 0x200, 0x400
            // and 0x600: two more than asked.
            EXPECT_EQ(
                DualFilterText(b.code[0], b.code[1]) + " | " + DualFilterText(b.code[2], b.code[3]),
                c.code);
            EXPECT_EQ(
                DualFilterText(b.mask[0], b.mask[1]) + " | " + DualFilterText(b.mask[2], b.mask[3]),
                c.mask);
        }
        // Made, shown as texts, read back and explained: every wanted identifier passes, with
        // any RTR and data, and exactly `extra` others do.
        const FilterBytes shown = ThroughTexts(b, c.mode);
        EXPECT_EQ(shown, b);
        const std::vector<FilterPattern> patterns = FilterPatterns(shown, c.mode, c.format);
        // The union counts an identifier once even if both filters pass it. In "extended blocks"
        // the two filters are equal and pass 16 * 8,192 = 131,072 identifiers; adding them up
        // would give twice that. The wanted count must likewise ignore overlap: 0x100-0x13F and
        // 0x120-0x17F hold 128 identifiers, not 64 + 96.
        EXPECT_EQ(UnionOf(patterns, c.format).count, made->wanted + made->extra);
        const std::uint8_t data[] = {0xA5, 0x5A};
        std::vector<std::uint32_t> around;
        for (const IdRange& r : c.ranges) {
            around.insert(around.end(), {r.first, r.last});
        }
        std::uint64_t others = 0;
        for (const std::uint32_t id : IdsToTry(c.format, around)) {
            const bool passes = FilterPasses(shown, c.mode, c.format, {id, false, data});
            // No constraint was given, so a remote frame without data must fare just like the data
            // frame.
            EXPECT_EQ(passes, FilterPasses(shown, c.mode, c.format, {id, true, {}}));
            if (Wanted(c.ranges, id)) {
                ASSERT_TRUE(passes) << std::hex << id;
            } else if (passes) {
                ++others;
            }
        }
        // Only standard identifiers are tried in full; for extended ones the sample would miss
        // some of the extra identifiers, so their number is covered by the union count above.
        if (c.format == Standard) {
            EXPECT_EQ(others, c.extra);
        }
    }
}

TEST(MakeFilter, RefusesRangesOutsideTheFormat) {
    const struct {
        const char* name;
        CanFrameFormat format;
        std::vector<IdRange> ranges;
    } cases[] = {
        {"none", Standard, {}},
        {"backwards", Standard, {{0x200, 0x100}}},
        {"past 0x7FF", Standard, {{0x700, 0x800}}},
        {"past 0x1FFFFFFF", Extended, {{0x1FFFFFFF, 0x20000000}}},
    };
    for (const auto& c : cases) {
        // The ranges are checked before the layout matters, so both modes must refuse them. One
        // end past the format's highest identifier is enough.
        EXPECT_FALSE(MakeFilter(c.ranges, Single, c.format).has_value()) << c.name;
        EXPECT_FALSE(MakeFilter(c.ranges, Dual, c.format).has_value()) << c.name;
    }
}

// A window of 64 neighbouring compared values (identifiers, or blocks of 8,192 for dual
// filters of extended frames) with random wanted and excluded ranges in it. Every filter of the
// window is a set of its 64 values, so every filter or pair of filters is tried by brute force
// and the made one must be as good, pass every wanted identifier and no excluded one, and be
// explained as what it passes.
TEST(MakeFilter, AsGoodAsEveryFilterOfTheWindow) {
    const struct {
        CanFilterMode mode;
        CanFrameFormat format;
        int shift;  // identifier bits below the compared ones
    } layouts[] = {
        {Single, Standard, 0}, {Dual, Standard, 0}, {Single, Extended, 0}, {Dual, Extended, 13}};
    // The 729 patterns over the window's six bits, each as its set of values.
    std::vector<std::uint64_t> cubes;
    // Each of the six base-3 digits of p describes one bit: 0 or 1 demands that value, 2 leaves
    // the bit free. For p = 5 the digits are 2, 1, 0, 0, 0, 0 from bit 0 up, so bit 0 is free, bit
    // 1 must be 1 and the others 0: the pattern passes 2 and 3, and its set is 0b1100.
    for (int p = 0; p < 729; ++p) {
        std::uint32_t care = 0, value = 0;
        for (int bit = 0, rest = p; bit < 6; ++bit, rest /= 3) {
            if (rest % 3 != 2) {
                care |= 1u << bit;
                value |= static_cast<std::uint32_t>(rest % 3) << bit;
            }
        }
        std::uint64_t set = 0;
        for (std::uint32_t v = 0; v < 64; ++v) {
            set |= std::uint64_t{((v ^ value) & care) == 0} << v;
        }
        cubes.push_back(set);
    }
    std::uint32_t state = 2027;
    const auto random = [&state](std::uint32_t below) {
        // The unsigned product wraps modulo 2^32, which is well defined. The lowest bits of such a
        // generator repeat after short periods, so the result drops eight of them.
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    for (const auto& layout : layouts) {
        const std::uint32_t highest = HighestId(layout.format);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "layout " << int(layout.mode) << int(layout.format)
                                            << " round " << round);
            // The base is a multiple of 64, so all values of the window agree in the bits above
            // the lowest six. Freeing one of those upper bits would only add values outside the
            // window, so patterns over six bits suffice to find the best. Standard identifiers
            // have 2,047 / 64 + 1 = 32 windows, the last starting at 1,984.
            const std::uint32_t base = random((highest >> layout.shift) / 64 + 1) * 64;
            const auto rangesOf = [&](std::uint32_t count, std::uint64_t& set) {
                std::vector<IdRange> ranges;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t first = random(64);
                    const std::uint32_t last = std::min<std::uint32_t>(63, first + random(4));
                    for (std::uint32_t v = first; v <= last; ++v) {
                        set |= std::uint64_t{1} << v;
                    }
                    // Identifiers inside the first and last compared values.
                    const std::uint32_t low = random(1u << layout.shift);
                    ranges.push_back({(base + first) << layout.shift | low,
                                      (base + last) << layout.shift | low});
                }
                return ranges;
            };
            std::uint64_t wantedSet = 0, excludedSet = 0;
            const std::vector<IdRange> wanted = rangesOf(1 + random(4), wantedSet);
            MakeConstraints constraints;
            constraints.exclude = rangesOf(random(3), excludedSet);
            // Dual filters of extended frames do not compare RTR, so a constraint on it would be
            // refused there. The braces hold the value first and then the care bit, drawn in that
            // order.
            if (layout.mode == Single || layout.format == Standard) {
                constraints.rtr = {random(2), random(2)};
            }
            // This catches an identifier that is both wanted and excluded. Two different
            // identifiers in one block of 8,192 get past it and are dealt with next.
            if (CheckMake(wanted, layout.mode, layout.format, constraints) ==
                MakeProblem::ExcludedIsWanted) {
                continue;
            }
            if (layout.shift != 0 && (wantedSet & excludedSet) != 0) {
                // An excluded identifier shares a compared block with a wanted one.
                EXPECT_FALSE(MakeFilter(wanted, layout.mode, layout.format, constraints));
                continue;
            }
            // One more than the window holds, so it stays above 64 when no filter fits, and then
            // MakeFilter must return nothing.
            int best = 65;
            for (const std::uint64_t a : cubes) {
                if ((a & excludedSet) != 0) {
                    continue;
                }
                if (layout.mode == Single) {
                    if ((a & wantedSet) == wantedSet) {
                        best = std::min(best, std::popcount(a));
                    }
                    continue;
                }
                // b also runs over a itself, so a pair of equal filters counts as well. The
                // popcount of a | b counts shared values once, as UnionOf does.
                for (const std::uint64_t b : cubes) {
                    if ((b & excludedSet) == 0 && ((a | b) & wantedSet) == wantedSet) {
                        best = std::min(best, std::popcount(a | b));
                    }
                }
            }
            const std::optional<MadeFilter> made =
                MakeFilter(wanted, layout.mode, layout.format, constraints);
            ASSERT_EQ(made.has_value(), best <= 64);
            if (!made) {
                continue;
            }
            EXPECT_TRUE(made->tightest);
            // Each compared value stands for 2^shift identifiers: a best of 3 means 3 * 8,192 =
            // 24,576 for dual extended filters.
            EXPECT_EQ(made->wanted + made->extra, std::uint64_t(best) << layout.shift);
            const std::vector<FilterPattern> patterns =
                FilterPatterns(made->bytes, layout.mode, layout.format);
            EXPECT_EQ(UnionOf(patterns, layout.format).count, made->wanted + made->extra);
            // Each value of the window, at the low bits of a wanted or excluded identifier.
            std::uint64_t passing = 0;
            // The value bit may be 1 while the care bit is 0; RTR is then free, and data frames do
            // for the checks. Otherwise the frames must have the demanded RTR, or none would pass.
            const bool rtr = constraints.rtr.care != 0 && constraints.rtr.value != 0;
            for (const IdRange& r : wanted) {
                EXPECT_TRUE(
                    FilterPasses(made->bytes, layout.mode, layout.format, {r.first, rtr, {}}));
                EXPECT_TRUE(
                    FilterPasses(made->bytes, layout.mode, layout.format, {r.last, rtr, {}}));
                if (constraints.rtr.care != 0) {
                    EXPECT_FALSE(
                        FilterPasses(made->bytes, layout.mode, layout.format, {r.first, !rtr, {}}));
                }
            }
            for (const IdRange& r : constraints.exclude) {
                for (const bool remote : {false, true}) {
                    EXPECT_FALSE(FilterPasses(made->bytes, layout.mode, layout.format,
                                              {r.first, remote, {}}));
                }
            }
            for (std::uint32_t v = 0; v < 64; ++v) {
                const std::uint32_t id = (base + v) << layout.shift;
                if (FilterPasses(made->bytes, layout.mode, layout.format, {id, rtr, {}})) {
                    passing |= std::uint64_t{1} << v;
                }
            }
            // With the union count above equal to best << shift, this also shows that nothing
            // outside the window passes.
            EXPECT_EQ(std::popcount(passing), best);
            EXPECT_EQ(passing & wantedSet, wantedSet);
        }
    }
}

TEST(MakeFilter, ConstraintsTheLayoutCannotKeep) {
    const std::vector<IdRange> ids{{0x100, 0x10F}};
    MakeConstraints remote;
    remote.rtr = {1, 1};
    MakeConstraints data;
    data.data[0] = {0x12, 0xFF};
    MakeConstraints overlap;
    overlap.exclude = {{0x108, 0x200}};
    EXPECT_EQ(CheckMake(ids, Dual, Extended, remote), MakeProblem::RtrNotCompared);
    EXPECT_EQ(CheckMake(ids, Dual, Standard, remote), MakeProblem::None);
    EXPECT_EQ(CheckMake(ids, Single, Standard, data), MakeProblem::None);
    // Of the layouts tried here, only single standard filters take a constraint on data bytes.
    for (const auto& [mode, format] : {std::pair{Dual, Standard}, {Single, Extended}}) {
        EXPECT_EQ(CheckMake(ids, mode, format, data), MakeProblem::DataNotCompared);
    }
    EXPECT_EQ(CheckMake(ids, Single, Standard, overlap), MakeProblem::ExcludedIsWanted);
    // Remote frames carry no data, so demanding both RTR and a data byte contradicts itself, even
    // in the layout that can compare both.
    MakeConstraints dataOfRemote = data;
    dataOfRemote.rtr = {1, 1};
    EXPECT_EQ(CheckMake(ids, Single, Standard, dataOfRemote), MakeProblem::DataOfRemote);
    EXPECT_EQ(CheckMake({}, Single, Standard), MakeProblem::NoIds);
    EXPECT_EQ(CheckMake(std::vector<IdRange>{{0x200, 0x100}}, Single, Standard),
              MakeProblem::IdOutOfRange);
    // 0x100 and 0x200 differ in two bits: one filter for both passes 0x300 too, two need not.
    const std::vector<IdRange> apart{{0x100, 0x100}, {0x200, 0x200}};
    MakeConstraints keepOut;
    keepOut.exclude = {{0x300, 0x300}};
    EXPECT_FALSE(MakeFilter(apart, Single, Standard, keepOut).has_value());
    const std::optional<MadeFilter> two = MakeFilter(apart, Dual, Standard, keepOut);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->extra, 0u);
    // Data bytes of a single standard filter are compared as asked.
    const std::optional<MadeFilter> withData = MakeFilter(ids, Single, Standard, data);
    ASSERT_TRUE(withData.has_value());
    const std::uint8_t right[] = {0x12}, wrong[] = {0x13};
    EXPECT_TRUE(FilterPasses(withData->bytes, Single, Standard, {0x105, false, right}));
    EXPECT_FALSE(FilterPasses(withData->bytes, Single, Standard, {0x105, false, wrong}));
}

// The worst case of dual filters of extended frames: wanted identifiers that differ in all 16
// compared bits, 64 ranges of them.
TEST(MakeFilter, DualExtendedSearchesSixteenBitsWhole) {
    std::vector<IdRange> ranges;
    std::uint32_t state = 99;
    for (int i = 0; i < 64; ++i) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t id = (state >> 3) & 0x1FFFFFFF;
        // 0x4000 is two blocks of 8,192, so a range touches three neighbouring blocks unless the
        // highest identifier cuts it short.
        ranges.push_back({id, std::min<std::uint32_t>(id + 0x4000, 0x1FFFFFFF)});
    }
    // The lowest and the highest identifier give the compared values 0x0000 and 0xFFFF, so all 16
    // bits differ whatever the random ranges are.
    ranges.push_back({0, 0});
    ranges.push_back({0x1FFFFFFF, 0x1FFFFFFF});
    const std::optional<MadeFilter> made = MakeFilter(ranges, Dual, Extended);
    ASSERT_TRUE(made.has_value());
    // Demands that the result is proven to have the fewest extra identifiers, not merely that it
    // passes the wanted ones.
    EXPECT_TRUE(made->tightest);
    for (const IdRange& r : ranges) {
        EXPECT_TRUE(FilterPasses(made->bytes, Dual, Extended, {r.first, false, {}}));
        EXPECT_TRUE(FilterPasses(made->bytes, Dual, Extended, {r.last, true, {}}));
    }
}

}  // namespace
}  // namespace oskaren
