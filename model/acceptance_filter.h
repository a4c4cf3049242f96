#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace oskaren {

// How the SJA1000-type controller compares a received frame with its acceptance code and mask
// registers (code and mask bytes 0 to 3 of a port). A mask bit 1 means "don't care", which is
// why the receive-all masks are all ones.
//
// Single filter, one filter over all four bytes:
//   standard: byte 0 = ID.10-3, byte 1 bits 7-5 = ID.2-0, bit 4 = RTR (bits 3-0 unused),
//             byte 2 = data byte 1, byte 3 = data byte 2.
//   extended: byte 0 = ID.28-21, byte 1 = ID.20-13, byte 2 = ID.12-5, byte 3 bits 7-3 =
//             ID.4-0, bit 2 = RTR (bits 1-0 unused).
// Dual filter, two filters; a frame passes when either does:
//   standard: filter 1 = byte 0 (ID.10-3), byte 1 bits 7-5 (ID.2-0), bit 4 (RTR) and the first
//             data byte, its high nibble in byte 1 bits 3-0 and its low nibble in byte 3 bits
//             3-0, the bits that filter 2 leaves free; filter 2 = byte 2 (ID.10-3), byte 3 bits
//             7-5 (ID.2-0) and bit 4 (RTR).
//   extended: each filter compares only the upper 16 identifier bits, ID.28-13: filter 1 in
//             bytes 0 and 1, filter 2 in bytes 2 and 3. ID.12-0 and RTR always pass, so each
//             filter lets through whole blocks of 8,192 identifiers.
// A data byte that a frame does not carry (any byte of a remote frame, bytes past its length)
// passes its comparison, so a frame can pass on its identifier and RTR alone.
enum class CanFrameFormat { Standard, Extended };
enum class CanFilterMode { Single, Dual };

// Code bytes 0 to 3 and mask bytes 0 to 3, as the parameter block carries them.
struct FilterBytes {
    std::array<std::uint8_t, 4> code{};
    std::array<std::uint8_t, 4> mask{};

    friend bool operator==(const FilterBytes&, const FilterBytes&) = default;
};

// The values whose bits under care equal value's: in the notation 0x120/0x7F0 (value/care).
struct MaskedBits {
    std::uint32_t value = 0;
    std::uint32_t care = 0;

    friend bool operator==(const MaskedBits&, const MaskedBits&) = default;
};

// What one filter compares; care is 0 for whatever it does not look at.
struct FilterPattern {
    MaskedBits id;                   // identifier bits, 11 or 29 wide
    MaskedBits rtr;                  // bit 0: 1 for a remote frame
    std::array<MaskedBits, 2> data;  // the first two data bytes
};

struct CanFrame {
    std::uint32_t id = 0;
    bool rtr = false;
    std::span<const std::uint8_t> data;  // empty for a remote frame
};

struct IdRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    friend bool operator==(const IdRange&, const IdRange&) = default;
};

// 0x7FF or 0x1FFFFFFF.
std::uint32_t HighestId(CanFrameFormat format);

// The filters of that mode, one or two, with value bits outside care cleared.
std::vector<FilterPattern> FilterPatterns(const FilterBytes& bytes, CanFilterMode mode,
                                          CanFrameFormat format);

// The bytes for those filters (one for single, two for dual): bits that no filter uses are
// code 0 and mask 1; comparisons the mode cannot make (data bytes of extended frames or of dual
// filter 2, the second data byte in dual filter 1) are dropped.
FilterBytes EncodeFilterPatterns(std::span<const FilterPattern> patterns, CanFilterMode mode,
                                 CanFrameFormat format);

// The pattern as it acts on frames: a filter that passes remote frames only compares no data
// byte, since no remote frame carries one.
FilterPattern EffectivePattern(const FilterPattern& pattern);

bool Passes(const FilterPattern& pattern, const CanFrame& frame);
bool FilterPasses(const FilterBytes& bytes, CanFilterMode mode, CanFrameFormat format,
                  const CanFrame& frame);

// Identifiers that a pattern of that format lets through, whatever RTR and data must be.
std::uint64_t IdCount(const MaskedBits& id, CanFrameFormat format);
// The pattern's identifiers as one range, when the don't-care bits are the lowest ones.
std::optional<IdRange> IdRangeOf(const MaskedBits& id, CanFrameFormat format);

// What a filter set lets through, by identifier: the identifiers that pass some filter with the
// right RTR and data; as few patterns as say the same (one filter inside the other, or two that
// differ in one bit, become one), and as ranges when every pattern is one.
struct IdUnion {
    std::vector<MaskedBits> patterns;
    std::vector<IdRange> ranges;  // empty when some pattern is no range
    std::uint64_t count = 0;
};
// patterns: one or two, as FilterPatterns gives them.
IdUnion UnionOf(std::span<const FilterPattern> patterns, CanFrameFormat format);

// "0x120/0x7F0", "0x120-0x12F", "0x12345678": three hex digits for standard identifiers, eight
// for extended ones.
std::string IdText(std::uint32_t id, CanFrameFormat format);
std::string MaskedIdText(const MaskedBits& id, CanFrameFormat format);
std::string IdRangeText(const IdRange& range, CanFrameFormat format);
// A data byte's comparison, "0x12/0xF0".
std::string MaskedByteText(const MaskedBits& bits);

}  // namespace oskaren
