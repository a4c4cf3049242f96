#pragma once

// SHA-256 (FIPS 180-4), for the production record's hash of a written block, from nettle.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace oskaren::line {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace oskaren::line
