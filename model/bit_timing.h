#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskaren {

// The controller's clock: the presets are the bus-timing registers of an SJA1000-type
// controller clocked at 16 MHz.
inline constexpr int CAN_CLOCK_HZ = 16'000'000;

// What a pair of bus-timing registers asks of the controller.
struct BitTiming {
    int brp = 0;                  // BTR0 bits 0-5: the clock is divided by 2 (brp + 1)
    int sjw = 1;                  // BTR0 bits 6-7, plus one
    int tseg1 = 0;                // BTR1 bits 0-3
    int tseg2 = 0;                // BTR1 bits 4-6
    bool tripleSampling = false;  // BTR1 bit 7

    // Controller clocks per bit: 2 (brp + 1) (3 + tseg1 + tseg2). Two timings give the same
    // bit rate exactly when they have the same number.
    int ClocksPerBit() const;
    int QuantaPerBit() const;    // 3 + tseg1 + tseg2: the synchronisation quantum and both segments
    double BitRate() const;      // bit/s
    double SamplePoint() const;  // within the bit, 0 to 1
    double QuantumNs() const;    // one time quantum: 2 (brp + 1) controller clocks
    // The controller has one segment before the sample point, TSEG1, that holds both the
    // propagation segment and phase segment 1; phase segment 2 follows it.
    int PropPhase1Quanta() const;  // tseg1 + 1
    int Phase2Quanta() const;      // tseg2 + 1
    // The oscillator deviation each node may have, as a fraction, so that nodes still sample
    // every bit right (ISO 11898-1): min(SJW / (20 NBT), min(PHASE1, PHASE2) /
    // (2 (13 NBT - PHASE2))), NBT the quanta per bit. PHASE1 is taken as long as PHASE2 where
    // TSEG1 holds that much and a propagation segment of one quantum besides, as TSEG1 less that
    // quantum otherwise.
    double OscillatorTolerance() const;
};

// The rules a timing keeps that engineers build CAN nodes to (CAN 2.0 and ISO 11898-1, CiA
// 301's bit-timing recommendations): a phase segment 2 of at least two quanta (the sample point
// needs one quantum of processing time after it), 8 to 25 quanta per bit (coarser quanta leave
// resynchronisation too little room; the registers reach 25 at most), and an SJW no longer than
// either phase segment.
enum class BtrRule { Phase2AtLeastTwoQuanta, AtLeastEightQuanta, SjwWithinSegments };

// The rules the timing breaks, in the order of BtrRule; empty for a conforming timing.
std::vector<BtrRule> BrokenRules(const BitTiming& timing);
// "TSEG2 below 2 quanta", "fewer than 8 quanta per bit", "SJW longer than TSEG1"...: the rule as
// the timing breaks it.
std::string BrokenRuleText(BtrRule rule, const BitTiming& timing);

struct BtrBytes {
    std::uint8_t btr0 = 0;
    std::uint8_t btr1 = 0;

    friend bool operator==(const BtrBytes&, const BtrBytes&) = default;
};

BitTiming DecodeBitTiming(std::uint8_t btr0, std::uint8_t btr1);

// The inverse of DecodeBitTiming for a timing whose fields lie in the registers' ranges (brp 0 to
// 63, sjw 1 to 4, tseg1 0 to 15, tseg2 0 to 7); bits outside a field's range are dropped.
BtrBytes EncodeBitTiming(const BitTiming& timing);

// A rate or a sample point for people: up to three decimals, without trailing zeros ("83.333",
// "87.5", "500").
std::string DecimalText(double value);

// The BTR texts as a write would convert them; nothing when either would not convert.
std::optional<BitTiming> DecodeBtrTexts(std::string_view btr0, std::string_view btr1);

// The timing of a baud list item's preset; nothing for the blank item, "custom" and any other
// index, which name no rate.
std::optional<BitTiming> BaudItemTiming(int baudIndex);

// The baud list item whose preset is exactly this timing; nothing when none is.
std::optional<int> PresetItem(const BitTiming& timing);

// The baud list item whose preset gives the same bit rate as a timing that is no item's preset;
// nothing when the timing is a preset or no preset has its rate.
std::optional<int> SameRateItem(const BitTiming& timing);

}  // namespace oskaren
