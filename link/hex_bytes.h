#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace oskaren {

// Bytes as the line's logs and traces show them, and as a settings file writes a hex field:
// upper-case hex pairs between single blanks, "A0 00 0F"; "" for none.
std::string HexBytesText(std::span<const std::uint8_t> bytes);

}  // namespace oskaren
