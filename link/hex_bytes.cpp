/*
 * Builds the text in one pass, each byte's high half before its low.
 */
#include "link/hex_bytes.h"

namespace oskaren {

std::string HexBytesText(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    // Two digits and a blank each, so appending never outgrows it.
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

}  // namespace oskaren
