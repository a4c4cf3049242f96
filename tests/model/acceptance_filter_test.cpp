/*
 * Checks how the four code and four mask bytes of a CAN acceptance filter are read. One table of
 * identifier cases drives two tests: the first compares FilterPasses, which judges single frames,
 * with the explanation that FilterPatterns, UnionOf and the text functions build from the same
 * bytes; the second encodes the patterns and decodes them again. Two further tests cover remote
 * frames with data bytes, and masks of all ones. A mask bit of 1 means that the code bit is not
 * compared.
 */
#include "model/acceptance_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/model/filter_ids.h"

namespace oskaren {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

// A row holds one register setting and views of it that must agree: identifiers that pass or stop,
// the union as texts, and its size. An identifier let through by both filters counts once, so
// 0x101 inside 0x100-0x17F leaves the count at 128.
struct IdCase {
    const char* name;
    CanFilterMode mode;
    CanFrameFormat format;
    Bytes4 code, mask;
    std::vector<std::uint32_t> pass, stop;
    // Compared as whole vectors, so order counts too: the lower identifier comes first in the rows
    // with two entries.
    std::vector<std::string> patterns;  // the union, as MaskedIdText
    std::vector<std::string> ranges;    // the union, as IdRangeText; empty: no ranges
    std::uint64_t count;
};

constexpr auto Single = CanFilterMode::Single;
constexpr auto Dual = CanFilterMode::Dual;
constexpr auto Standard = CanFrameFormat::Standard;
constexpr auto Extended = CanFrameFormat::Extended;

// A standard identifier is shifted left by 5 into its code bytes, so 0x120 becomes 0x2400 and mask
// 0x01FF frees its low four bits, giving 16 identifiers. Single extended shifts by 3: 0x18DAF100
// becomes 0xC6D78800. In dual mode the identifier of filter 1 starts at byte 0 and that of filter
// 2 at byte 2; an extended one has only its top 16 bits there, so 0x18DA stands for 0x031B4000 and
// up. Mask byte 0x5F frees ID.1 but neither neighbour, so 0x120 and 0x122 pass and no range is
// expected.
const IdCase ID_CASES[] = {
    {"single standard, receive all",
     Single,
     Standard,
     {0x00, 0x00, 0x00, 0x01},
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x000, 0x123, 0x7FF},
     {},
     {"0x000/0x000"},
     {"0x000-0x7FF"},
     2048},
    {"single standard, 0x120-0x12F",
     Single,
     Standard,
     {0x24, 0x00, 0x00, 0x00},
     {0x01, 0xFF, 0xFF, 0xFF},
     {0x120, 0x127, 0x128, 0x12F},
     {0x11F, 0x130, 0x020, 0x520},
     {"0x120/0x7F0"},
     {"0x120-0x12F"},
     16},
    {"single standard, only 0x7FF",
     Single,
     Standard,
     {0xFF, 0xE0, 0x00, 0x00},
     {0x00, 0x1F, 0xFF, 0xFF},
     {0x7FF},
     {0x7FE, 0x3FF, 0x000},
     {"0x7FF/0x7FF"},
     {"0x7FF"},
     1},
    {"single standard, ID.1 free",
     Single,
     Standard,
     {0x24, 0x00, 0x00, 0x00},
     {0x00, 0x5F, 0xFF, 0xFF},
     {0x120, 0x122},
     {0x121, 0x123, 0x124},
     {"0x120/0x7FD"},
     {},
     2},
    {"single extended, low byte free",
     Single,
     Extended,
     {0xC6, 0xD7, 0x88, 0x00},
     {0x00, 0x00, 0x07, 0xFF},
     {0x18DAF100, 0x18DAF155, 0x18DAF1FF},
     {0x18DAF200, 0x18DAF0FF, 0x08DAF100},
     {"0x18DAF100/0x1FFFFF00"},
     {"0x18DAF100-0x18DAF1FF"},
     256},
    {"single extended, receive all",
     Single,
     Extended,
     {0x00, 0x00, 0x00, 0x01},
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x0, 0x1FFFFFFF, 0x12345678},
     {},
     {"0x00000000/0x00000000"},
     {"0x00000000-0x1FFFFFFF"},
     0x20000000},
    {"dual standard, 0x100 or 0x200",
     Dual,
     Standard,
     {0x20, 0x00, 0x40, 0x00},
     {0x00, 0x1F, 0x00, 0x1F},
     {0x100, 0x200},
     {0x101, 0x300, 0x000, 0x201},
     {"0x100/0x7FF", "0x200/0x7FF"},
     {"0x100", "0x200"},
     2},
    {"dual standard, neighbours join",
     Dual,
     Standard,
     {0x20, 0x00, 0x21, 0x00},
     {0x00, 0xFF, 0x00, 0xFF},
     {0x100, 0x107, 0x108, 0x10F},
     {0x0FF, 0x110},
     {"0x100/0x7F0"},
     {"0x100-0x10F"},
     16},
    {"dual standard, one inside the other",
     Dual,
     Standard,
     {0x20, 0x00, 0x20, 0x20},
     {0x0F, 0xFF, 0x00, 0x1F},
     {0x100, 0x17F},
     {0x180, 0x0FF},
     {"0x100/0x780"},
     {"0x100-0x17F"},
     128},
    {"dual standard, receive all",
     Dual,
     Standard,
     {0x00, 0x01, 0x00, 0x01},
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x000, 0x7FF},
     {},
     {"0x000/0x000"},
     {"0x000-0x7FF"},
     2048},
    // Only ID.28-13 is compared: each filter lets 8,192 identifiers through.
    {"dual extended, two blocks join",
     Dual,
     Extended,
     {0x18, 0xDA, 0x18, 0xDB},
     {0x00, 0x00, 0x00, 0x00},
     {0x031B4000, 0x031B5FFF, 0x031B6000, 0x031B7FFF},
     {0x031B3FFF, 0x031B8000, 0x131B4000},
     {"0x031B4000/0x1FFFC000"},
     {"0x031B4000-0x031B7FFF"},
     16384},
    {"dual extended, far apart",
     Dual,
     Extended,
     {0x00, 0x00, 0xFF, 0xFF},
     {0x00, 0x00, 0x00, 0x00},
     {0x0, 0x1FFF, 0x1FFFE000, 0x1FFFFFFF},
     {0x2000, 0x1FFFDFFF},
     {"0x00000000/0x1FFFE000", "0x1FFFE000/0x1FFFE000"},
     {"0x00000000-0x00001FFF", "0x1FFFE000-0x1FFFFFFF"},
     16384},
    {"dual extended, receive all",
     Dual,
     Extended,
     {0x00, 0x00, 0x00, 0x00},
     {0xFF, 0xFF, 0xFF, 0xFF},
     {0x0, 0x1FFFFFFF},
     {},
     {"0x00000000/0x00000000"},
     {"0x00000000-0x1FFFFFFF"},
     0x20000000},
};

// Some frame with that identifier passes: a remote one, or a data frame without data.
bool IdPasses(const FilterBytes& bytes, const IdCase& c, std::uint32_t id) {
    // Both kinds are tried because the remote bit may be compared, and a filter for one kind still
    // lets the identifier through. Empty data keeps compared data bits from refusing the frame,
    // since a byte the frame lacks is not compared.
    return FilterPasses(bytes, c.mode, c.format, {id, false, {}}) ||
           FilterPasses(bytes, c.mode, c.format, {id, true, {}});
}

// Here a care bit of 1 means compared, the reverse of the mask bytes. The XOR leaves the differing
// bits: against 0x120/0x7F0, 0x127 gives 0x007, which is cut to 0 and is in, while 0x130 gives
// 0x010 and is out.
bool InUnion(const IdUnion& u, std::uint32_t id) {
    return std::any_of(u.patterns.begin(), u.patterns.end(),
                       [id](const MaskedBits& p) { return ((id ^ p.value) & p.care) == 0; });
}

TEST(AcceptanceFilter, IdentifiersThatPassAndTheirExplanation) {
    for (const IdCase& c : ID_CASES) {
        SCOPED_TRACE(c.name);
        const FilterBytes bytes{c.code, c.mask};
        for (const std::uint32_t id : c.pass) {
            EXPECT_TRUE(IdPasses(bytes, c, id)) << std::hex << id;
        }
        for (const std::uint32_t id : c.stop) {
            EXPECT_FALSE(IdPasses(bytes, c, id)) << std::hex << id;
        }
        const std::vector<FilterPattern> patterns = FilterPatterns(bytes, c.mode, c.format);
        // Dual mode yields two patterns even where they overlap or join; merging them is left to
        // UnionOf.
        ASSERT_EQ(patterns.size(), c.mode == Single ? 1u : 2u);
        const IdUnion u = UnionOf(patterns, c.format);
        std::vector<std::string> texts, ranges;
        for (const MaskedBits& p : u.patterns) {
            texts.push_back(MaskedIdText(p, c.format));
        }
        for (const IdRange& r : u.ranges) {
            ranges.push_back(IdRangeText(r, c.format));
        }
        EXPECT_EQ(texts, c.patterns);
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(u.count, c.count);
        // The explanation says what the filter does, identifier by identifier.
        std::uint64_t passing = 0;
        for (const std::uint32_t id : IdsToTry(c.format, c.pass)) {
            // The same question goes to the bytes and to the merged patterns, so a wrong merge
            // shows at the first identifier on which they differ. The ASSERT then ends the whole
            // test, not just this row.
            const bool passes = IdPasses(bytes, c, id);
            passing += passes ? 1 : 0;
            ASSERT_EQ(passes, InUnion(u, id)) << std::hex << id;
        }
        // The total can match only if IdsToTry gives every passing 11-bit identifier exactly once.
        // Extended rows, with up to 0x20000000 passing identifiers, are left out.
        if (c.format == Standard) {
            EXPECT_EQ(passing, c.count);
        }
    }
}

TEST(AcceptanceFilter, RemoteFramesAndDataBytes) {
    const std::uint8_t d12[] = {0x12}, d13[] = {0x13}, d12_99[] = {0x12, 0x99},
                       d12_34[] = {0x12, 0x34};
    // In these standard frames bit 4 of the second code byte is the remote bit. Mask 0x0F keeps it
    // compared, so code 0x00 takes data frames and 0x10 remote ones, while 0x1F frees it. In
    // single mode the last two code bytes are compared with the first two data bytes: 0x12 0x34
    // refuses 0x12 0x99.
    const struct {
        const char* name;
        CanFilterMode mode;
        Bytes4 code, mask;
        CanFrame frame;
        bool passes;
    } cases[] = {
        // 0x100, data frames only, first data byte 0x12.
        {"data byte matches",
         Single,
         {0x20, 0x00, 0x12, 0x00},
         {0x00, 0x0F, 0x00, 0xFF},
         {0x100, false, d12},
         true},
        {"data byte differs",
         Single,
         {0x20, 0x00, 0x12, 0x00},
         {0x00, 0x0F, 0x00, 0xFF},
         {0x100, false, d13},
         false},
        {"no data byte to compare",
         Single,
         {0x20, 0x00, 0x12, 0x00},
         {0x00, 0x0F, 0x00, 0xFF},
         {0x100, false, {}},
         true},
        {"remote frame refused",
         Single,
         {0x20, 0x00, 0x12, 0x00},
         {0x00, 0x0F, 0x00, 0xFF},
         {0x100, true, {}},
         false},
        {"second data byte compared",
         Single,
         {0x20, 0x00, 0x12, 0x34},
         {0x00, 0x1F, 0x00, 0x00},
         {0x100, false, d12_99},
         false},
        {"both data bytes match",
         Single,
         {0x20, 0x00, 0x12, 0x34},
         {0x00, 0x1F, 0x00, 0x00},
         {0x100, false, d12_34},
         true},
        {"remote frames only",
         Single,
         {0x20, 0x10, 0x00, 0x00},
         {0x00, 0x0F, 0xFF, 0xFF},
         {0x100, true, {}},
         true},
        {"remote frames only, data frame",
         Single,
         {0x20, 0x10, 0x00, 0x00},
         {0x00, 0x0F, 0xFF, 0xFF},
         {0x100, false, d12},
         false},
        // Filter 1: 0x100 data frames with first byte 0x12 (nibbles in bytes 1 and 3);
        // filter 2: 0x200 data frames.
        {"dual, filter 1 data byte",
         Dual,
         {0x20, 0x01, 0x40, 0x02},
         {0x00, 0x00, 0x00, 0x00},
         {0x100, false, d12},
         true},
        {"dual, filter 1 other byte",
         Dual,
         {0x20, 0x01, 0x40, 0x02},
         {0x00, 0x00, 0x00, 0x00},
         {0x100, false, d13},
         false},
        {"dual, filter 1 without data",
         Dual,
         {0x20, 0x01, 0x40, 0x02},
         {0x00, 0x00, 0x00, 0x00},
         {0x100, false, {}},
         true},
        {"dual, filter 2 ignores data",
         Dual,
         {0x20, 0x01, 0x40, 0x02},
         {0x00, 0x00, 0x00, 0x00},
         {0x200, false, d13},
         true},
        {"dual, filter 2 refuses remote",
         Dual,
         {0x20, 0x01, 0x40, 0x02},
         {0x00, 0x00, 0x00, 0x00},
         {0x200, true, {}},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterPasses({c.code, c.mask}, c.mode, Standard, c.frame), c.passes) << c.name;
    }
    // Filter 1 takes the high nibble of the first data byte from the low nibble of code byte 1,
    // and the low nibble from that of code byte 3: 0x01 and 0x02 make 0x12, fully compared. It has
    // no code bits for the second data byte, and filter 2 has none for data at all, hence a care
    // of 0.
    const std::vector<FilterPattern> dual =
        FilterPatterns({{0x20, 0x01, 0x40, 0x02}, {0x00, 0x00, 0x00, 0x00}}, Dual, Standard);
    EXPECT_EQ(dual[0].rtr, (MaskedBits{0, 1}));
    EXPECT_EQ(MaskedByteText(dual[0].data[0]), "0x12/0xFF");
    EXPECT_EQ(dual[0].data[1].care, 0u);
    EXPECT_EQ(dual[1].data[0].care, 0u);
}

// The masks the receive-all box writes (all ones) let every frame through, whatever the code.
TEST(AcceptanceFilter, ReceiveAllMasksPassEverything) {
    const std::uint8_t one[] = {0x12}, two[] = {0x12, 0x34}, eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Spans do not copy, so the arrays above must outlive this list. The lengths run from no data
    // to more than the two bytes a filter can compare.
    const std::span<const std::uint8_t> payloads[] = {{}, one, two, eight};
    for (const CanFilterMode mode : {Single, Dual}) {
        for (const CanFrameFormat format : {Standard, Extended}) {
            // The codes differ in every byte, so a bit that was compared in spite of its mask
            // would refuse some of the frames.
            for (const Bytes4& code :
                 {Bytes4{0x00, 0x00, 0x00, 0x01}, Bytes4{0xAB, 0xCD, 0xEF, 0x12},
                  Bytes4{0xFF, 0xFF, 0xFF, 0xFF}}) {
                const FilterBytes bytes{code, {0xFF, 0xFF, 0xFF, 0xFF}};
                for (const std::uint32_t id : IdsToTry(format, {0, HighestId(format)})) {
                    for (const auto& data : payloads) {
                        ASSERT_TRUE(FilterPasses(bytes, mode, format, {id, false, data}))
                            << std::hex << id;
                    }
                    ASSERT_TRUE(FilterPasses(bytes, mode, format, {id, true, {}}))
                        << std::hex << id;
                }
            }
        }
    }
}

TEST(AcceptanceFilter, EncodingGivesThePatternsBack) {
    for (const IdCase& c : ID_CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<FilterPattern> patterns =
            FilterPatterns({c.code, c.mask}, c.mode, c.format);
        // The round trip is judged by patterns, not bytes, because code bits under a mask bit of 1
        // have no effect: one receive-all row has code 00 00 00 01, another all zeros.
        const FilterBytes bytes = EncodeFilterPatterns(patterns, c.mode, c.format);
        const std::vector<FilterPattern> again = FilterPatterns(bytes, c.mode, c.format);
        // The loop indexes both vectors, so a differing size must end the test first.
        ASSERT_EQ(again.size(), patterns.size());
        for (std::size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].id, patterns[i].id);
            EXPECT_EQ(again[i].rtr, patterns[i].rtr);
            EXPECT_EQ(again[i].data, patterns[i].data);
        }
    }
}

}  // namespace
}  // namespace oskaren
