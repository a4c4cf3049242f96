/*
 * Converts bus-timing register bytes or their texts into a BitTiming and back, derives rates and
 * tolerances from it, and matches it against the preset table. The fields hold register values
 * except sjw, which is already one higher, so the segment methods add the missing quanta. The
 * preset searches decode table entries through BaudItemTiming and compare encoded bytes, so two
 * timings count as the same when their registers are.
 */
#include "model/bit_timing.h"

#include <algorithm>
#include <cstdio>

#include "model/btr_presets.h"
#include "model/hex_text.h"

namespace oskaren {
namespace {

// A BTR text's byte as a write would convert it, or nothing where the write would refuse it.
std::optional<std::uint8_t> BtrByte(std::string_view text) {
    if (!HasBtrShape(text)) {
        return std::nullopt;
    }
    // A single character is the low digit: "4" gives 4, while "1C" gives 1 * 16 + 12 = 28.
    const int high = text.size() == 1 ? 0 : HexDigitValue(text[0]);
    const int low = HexDigitValue(text.back());
    if (high == HEX_NOT_A_DIGIT || low == HEX_NOT_A_DIGIT) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

int BitTiming::ClocksPerBit() const {
    // With brp 0, tseg1 12 and tseg2 1 this is 2 * 1 * 16 = 32 clocks, or 500 kbit/s from 16 MHz.
    return 2 * (brp + 1) * QuantaPerBit();
}

int BitTiming::QuantaPerBit() const {
    return 3 + tseg1 + tseg2;
}

double BitTiming::BitRate() const {
    return static_cast<double>(CAN_CLOCK_HZ) / ClocksPerBit();
}

double BitTiming::SamplePoint() const {
    // The synchronisation segment and TSEG1 + 1 lie before the sample point.
    return static_cast<double>(1 + tseg1 + 1) / QuantaPerBit();
}

double BitTiming::QuantumNs() const {
    return 2.0 * (brp + 1) * 1e9 / CAN_CLOCK_HZ;
}

int BitTiming::PropPhase1Quanta() const {
    return tseg1 + 1;
}

int BitTiming::Phase2Quanta() const {
    return tseg2 + 1;
}

double BitTiming::OscillatorTolerance() const {
    const int nbt = QuantaPerBit();
    const int phase2 = Phase2Quanta();
    // A propagation segment of at least one quantum stays in TSEG1 when it is long enough.
    const int phase1 = PropPhase1Quanta() > 1 ? std::min(phase2, PropPhase1Quanta() - 1) : 1;
    const double bySjw = static_cast<double>(sjw) / (20.0 * nbt);
    const double byPhases =
        static_cast<double>(std::min(phase1, phase2)) / (2.0 * (13 * nbt - phase2));
    // The tighter limit counts. For sjw 1, tseg1 12 and tseg2 1, SJW allows 1 / 320 = 0.31 % and
    // the phases 2 / 412 = 0.49 %, so the result is 0.31 %.
    return std::min(bySjw, byPhases);
}

std::vector<BtrRule> BrokenRules(const BitTiming& timing) {
    std::vector<BtrRule> broken;
    if (timing.Phase2Quanta() < 2) {
        broken.push_back(BtrRule::Phase2AtLeastTwoQuanta);
    }
    if (timing.QuantaPerBit() < 8) {
        broken.push_back(BtrRule::AtLeastEightQuanta);
    }
    if (timing.sjw > std::min(timing.PropPhase1Quanta(), timing.Phase2Quanta())) {
        broken.push_back(BtrRule::SjwWithinSegments);
    }
    return broken;
}

std::string BrokenRuleText(BtrRule rule, const BitTiming& timing) {
    switch (rule) {
        case BtrRule::Phase2AtLeastTwoQuanta:
            return "TSEG2 below 2 quanta";
        case BtrRule::AtLeastEightQuanta:
            return "fewer than 8 quanta per bit";
        case BtrRule::SjwWithinSegments:
            break;
    }
    // Expects a timing that breaks the rule, since anything not longer than TSEG1 is reported
    // against TSEG2. When SJW exceeds both, TSEG1 is named.
    return timing.sjw > timing.PropPhase1Quanta() ? "SJW longer than TSEG1"
                                                  : "SJW longer than TSEG2";
}

BitTiming DecodeBitTiming(std::uint8_t btr0, std::uint8_t btr1) {
    BitTiming timing;
    timing.brp = btr0 & 0x3F;
    // The two bits hold 0 to 3 for a width of 1 to 4 quanta; EncodeBitTiming takes the one off
    // again.
    timing.sjw = (btr0 >> 6) + 1;
    timing.tseg1 = btr1 & 0x0F;
    timing.tseg2 = (btr1 >> 4) & 0x07;
    timing.tripleSampling = (btr1 & 0x80) != 0;
    return timing;
}

BtrBytes EncodeBitTiming(const BitTiming& timing) {
    BtrBytes bytes;
    bytes.btr0 = static_cast<std::uint8_t>(((timing.sjw - 1) & 0x03) << 6 | (timing.brp & 0x3F));
    bytes.btr1 = static_cast<std::uint8_t>((timing.tripleSampling ? 0x80 : 0x00) |
                                           (timing.tseg2 & 0x07) << 4 | (timing.tseg1 & 0x0F));
    return bytes;
}

std::string DecimalText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string result = text;
    // The fixed three decimals guarantee a point that stops this loop, so zeros of the whole part
    // survive: "500.000" becomes "500." and then "500".
    while (result.back() == '0') {
        result.pop_back();
    }
    if (result.back() == '.') {
        result.pop_back();
    }
    return result;
}

std::optional<BitTiming> DecodeBtrTexts(std::string_view btr0, std::string_view btr1) {
    const std::optional<std::uint8_t> b0 = BtrByte(btr0);
    const std::optional<std::uint8_t> b1 = BtrByte(btr1);
    if (!b0 || !b1) {
        return std::nullopt;
    }
    return DecodeBitTiming(*b0, *b1);
}

std::optional<BitTiming> BaudItemTiming(int baudIndex) {
    if (baudIndex < 1 || baudIndex > static_cast<int>(BtrPresetTable.size())) {
        return std::nullopt;
    }
    const BtrPreset preset = LookupBtrPreset(baudIndex);
    return DecodeBtrTexts(preset.btr0, preset.btr1);
}

std::optional<int> PresetItem(const BitTiming& timing) {
    for (int index = 1; index <= static_cast<int>(BtrPresetTable.size()); ++index) {
        // The dereference relies on every table entry having texts that convert.
        if (EncodeBitTiming(*BaudItemTiming(index)) == EncodeBitTiming(timing)) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<int> SameRateItem(const BitTiming& timing) {
    std::optional<int> sameRate;
    for (int index = 1; index <= static_cast<int>(BtrPresetTable.size()); ++index) {
        const std::optional<BitTiming> preset = BaudItemTiming(index);
        if (EncodeBitTiming(*preset) == EncodeBitTiming(timing)) {
            // An exact match cancels a same-rate item found earlier in the loop.
            return std::nullopt;
        }
        // Comparing whole clock counts avoids comparing rounded rates. The loop runs on, so the
        // last item of equal rate wins.
        if (preset->ClocksPerBit() == timing.ClocksPerBit()) {
            sameRate = index;
        }
    }
    return sameRate;
}

}  // namespace oskaren
