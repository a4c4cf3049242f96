#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/protocol.h"

namespace oskaren {

// The gateway's whole configuration; one layout for the write request and the read reply.
using ParamBlock = std::array<std::uint8_t, PARAM_BLOCK_SIZE>;

// One port's bytes that the user edits as hex text.
struct PortBytes {
    std::uint8_t btr0 = 0;
    std::uint8_t btr1 = 0;
    std::array<std::uint8_t, 4> code{};
    std::array<std::uint8_t, 4> mask{};

    friend bool operator==(const PortBytes&, const PortBytes&) = default;
};

struct PortSettings {
    std::uint8_t baudIndex = 0;
    PortBytes bytes;
    std::uint8_t frameFormat = 0;
    std::uint8_t filterMode = 0;
    std::uint8_t noFilter = 0;

    friend bool operator==(const PortSettings&, const PortSettings&) = default;
};

struct GatewaySettings {
    std::uint8_t direction = 0;
    PortSettings portA;
    PortSettings portB;
    std::array<std::uint8_t, 2> fwVersion{};
    std::array<std::uint8_t, 2> hwVersion{};

    friend bool operator==(const GatewaySettings&, const GatewaySettings&) = default;
};

// Values pass through unchecked in both directions; versions are never sent.
ParamBlock PackParamBlock(const GatewaySettings& settings);
GatewaySettings UnpackParamBlock(const ParamBlock& block);

}  // namespace oskaren
