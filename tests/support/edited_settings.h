#pragma once

// Settings unlike the gateway's factory block and the window's defaults in every field, so that a
// write of them shows in every byte the gateway stores, and what the gateway then holds.

#include "link/param_block.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::test {

inline GatewaySettings EditedSettings() {
    GatewaySettings settings;
    settings.direction = DIR_B_TO_A;
    settings.portA = {3,
                      {0x18, 0x1C, {0x12, 0x34, 0x56, 0x78}, {0x00, 0x0F, 0xF0, 0xFF}},
                      FRAME_EXTENDED,
                      FILTER_DUAL,
                      0};
    // Port B's filter mode 5 is one that the window's list cannot show.
    settings.portB = {
        16, {0xAB, 0xCD, {0xF1, 0xF2, 0xA0, 0xA1}, {0xAA, 0x55, 0x00, 0x01}}, FRAME_STANDARD, 5, 1};
    return settings;
}

// What a virtual gateway holds after a write of settings: the settings and its own versions.
inline GatewaySettings StoredAfterWrite(GatewaySettings settings) {
    const GatewaySettings factory = UnpackParamBlock(tools::DefaultGatewayBlock());
    settings.fwVersion = factory.fwVersion;
    settings.hwVersion = factory.hwVersion;
    return settings;
}

}  // namespace oskaren::test
