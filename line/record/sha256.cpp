/*
 * Hashes a byte span with nettle in one pass and can spell the 32 digest bytes as text.
 */
#include "line/record/sha256.h"

#include <nettle/sha2.h>

#include <cstdio>

namespace oskaren::line {

static_assert(SHA256_DIGEST_SIZE == 32);

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, data.size(), data.data());
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

std::string Sha256Hex(std::span<const std::uint8_t> data) {
    std::string text;
    for (std::uint8_t byte : Sha256(data)) {
        // Room for two digits and the closing NUL; %02x keeps a leading zero, so byte 0x0A adds
        // "0a".
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

}  // namespace oskaren::line
