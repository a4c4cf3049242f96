#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace oskaren {

// Register texts as they go into the BTR edit fields; they become bytes only on a write.
struct BtrPreset {
    std::string_view btr0;
    std::string_view btr1;

    friend bool operator==(const BtrPreset&, const BtrPreset&) = default;
};

// Baud list indexes 1 to 15, at [index - 1]: an SJA1000-type controller clocked at 16 MHz.
// Item 0 (six blanks) and item 16 (custom) have no preset.
inline constexpr std::array<BtrPreset, 15> BtrPresetTable = {{
    {"BF", "FF"},  // 5Kbps
    {"31", "1C"},  // 10Kbps
    {"18", "1C"},  // 20Kbps
    {"87", "FF"},  // 40Kbps
    {"09", "1C"},  // 50Kbps
    {"83", "FF"},  // 80Kbps
    {"04", "1C"},  // 100Kbps
    {"03", "1C"},  // 125Kbps
    {"81", "FA"},  // 200Kbps
    {"01", "1C"},  // 250Kbps
    {"80", "FA"},  // 400Kbps
    {"00", "1C"},  // 500Kbps
    {"80", "B6"},  // 666Kbps
    {"00", "16"},  // 800Kbps
    {"00", "14"},  // 1000Kbps
}};

// Any index outside 1 to 15, a list with no selection (-1) included, gives "00" and "00".
BtrPreset LookupBtrPreset(int baudIndex);

}  // namespace oskaren
