#pragma once

// Settings unlike the gateway's factory block and the window's defaults in every field, so that a
// write of them shows in every byte the gateway stores.

#include "link/param_block.h"

namespace oskaren::test {

inline GatewaySettings EditedSettings() {
    GatewaySettings settings;
    settings.direction = DIR_B_TO_A;
    settings.portA = {3,
                      {0x18, 0x1C, {0x12, 0x34, 0x56, 0x78}, {0x00, 0x0F, 0xF0, 0xFF}},
                      FRAME_EXTENDED,
                      FILTER_DUAL,
                      0};
    settings.portB = {16,
                      {0xAB, 0xCD, {0xF1, 0xF2, 0xA0, 0xA1}, {0xAA, 0x55, 0x00, 0x01}},
                      FRAME_STANDARD,
                      FILTER_SINGLE,
                      1};
    return settings;
}

}  // namespace oskaren::test
