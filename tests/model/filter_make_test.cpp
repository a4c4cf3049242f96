/*
 * Checks that MakeFilter turns identifier ranges into code and mask bytes that pass the wanted
 * identifiers and report the unwanted ones correctly. A case runs from ranges to made bytes,
 * through the display texts and back in ThroughTexts, and then into FilterPatterns and UnionOf for
 * a total and FilterPasses for single identifiers. The expected texts pin the exact bytes, while
 * the later steps check their meaning by separate routes. A second test covers ranges that must
 * give no filter.
 */
#include "model/filter_make.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/hex_text.h"
#include "tests/model/filter_ids.h"

namespace oskaren {
namespace {

constexpr auto Single = CanFilterMode::Single;
constexpr auto Dual = CanFilterMode::Dual;
constexpr auto Standard = CanFrameFormat::Standard;
constexpr auto Extended = CanFrameFormat::Extended;

// Ranges include both ends and may overlap, since one match is enough.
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
    // Half 0 covers bytes 0 and 1, half 1 bytes 2 and 3, in code and mask alike, so each dual text
    // yields two bytes that go back to the place they came from.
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
    const struct {
        const char* name;
        CanFilterMode mode;
        CanFrameFormat format;
        std::vector<IdRange> ranges;
        // Identifiers that pass without being wanted. For 0x100 to 0x180, 129 are wanted, but the
        // mask frees the low eight identifier bits and lets 0x100 to 0x1FF through, 256 in total,
        // which leaves 127.
        std::uint64_t extra;
        // False in one case of the table, where the made filter comes from a limited set of
        // splits.
        bool tightest;
        // A standard identifier fills the top 11 bits of its two bytes, so 0x100 shifted left by 5
        // reads "20 00". A single extended one is shifted left by 3, and a dual extended filter
        // holds just its upper 16 bits, so 8192 identifiers share one code.
        const char* code;  // single: one text; dual: both texts, joined by " | "
        // A set bit means the position is not compared. "0F FF" frees twelve bits; the lower five
        // lie below a standard identifier, so seven identifier bits are free, which makes 128
        // identifiers.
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
        // Sixteen differing bits: only splits between the ranges are tried.
        {"extended far apart",
         Dual,
         Extended,
         {{0x0, 0x0}, {0x1FFFFFFF, 0x1FFFFFFF}},
         2 * 8192 - 2,
         false,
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
        // A missing filter ends the whole test here, because the lines below read through the
        // optional; later cases then do not run.
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->extra, c.extra);
        EXPECT_EQ(made->tightest, c.tightest);
        const FilterBytes& b = made->bytes;
        if (c.mode == Single) {
            EXPECT_EQ(SingleFilterText(b.code), c.code);
            EXPECT_EQ(SingleFilterText(b.mask), c.mask);
        } else {
            // Joining bytes 0 and 1 before bytes 2 and 3 also fixes the order of the two filters,
            // which need not be the order of the ranges: 0x300 is given before 0x100 but ends up
            // in the second filter.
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
        // The union counts an identifier once even if both dual filters pass it. For the single
        // identifier 0x123 both filters are equal, and 1 wanted plus 8191 extra gives 8192, not
        // twice that.
        EXPECT_EQ(UnionOf(patterns, c.format).count, made->wanted + made->extra);
        const std::uint8_t data[] = {0xA5, 0x5A};
        std::vector<std::uint32_t> around;
        for (const IdRange& r : c.ranges) {
            // Both ends go in because IdsToTry adds their neighbours, where a mask that is off by
            // one would show. The standard format ignores this list and tries all its identifiers.
            around.insert(around.end(), {r.first, r.last});
        }
        std::uint64_t others = 0;
        for (const std::uint32_t id : IdsToTry(c.format, around)) {
            const bool passes = FilterPasses(shown, c.mode, c.format, {id, false, data});
            // The second frame has the RTR flag set and no data. An equal answer shows that the
            // mask leaves RTR and data bits uncompared.
            EXPECT_EQ(passes, FilterPasses(shown, c.mode, c.format, {id, true, {}}));
            if (Wanted(c.ranges, id)) {
                ASSERT_TRUE(passes) << std::hex << id;
            } else if (passes) {
                ++others;
            }
        }
        // Only the standard list holds each identifier exactly once. The extended list is a sample
        // that can repeat entries, so its tally cannot equal the total, and the union count above
        // has to do.
        if (c.format == Standard) {
            EXPECT_EQ(others, c.extra);
        }
    }
}

// Covers an empty list, a first above its last, and an end above the highest identifier. The range
// 0x700 to 0x800 starts inside the standard format and is still refused as a whole, not cut to
// fit. Both modes must refuse alike.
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
        EXPECT_FALSE(MakeFilter(c.ranges, Single, c.format).has_value()) << c.name;
        EXPECT_FALSE(MakeFilter(c.ranges, Dual, c.format).has_value()) << c.name;
    }
}

}  // namespace
}  // namespace oskaren
