#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
};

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

// The baud list item whose preset gives the same bit rate as a timing that is no item's preset;
// nothing when the timing is a preset or no preset has its rate.
std::optional<int> SameRateItem(const BitTiming& timing);

}  // namespace oskaren
