/*
 * Translates between GatewaySettings and the 40-byte block that goes over the line. Both ports
 * share one record layout, so one pair of helpers serves them, each called with the port's offset
 * into the block. The two directions are not exact inverses: versions are read from a block but
 * never packed into one.
 */
#include "link/param_block.h"

#include "link/protocol.h"

namespace oskaren {
namespace {

// Needs PORT_RECORD_SIZE bytes from record on; for port B the last one lands at 17 + 13 = 30, just
// before the reserved bytes.
void PackPort(const PortSettings& port, std::uint8_t* record) {
    record[RECORD_BAUD_INDEX] = port.baudIndex;
    record[RECORD_BTR0] = port.bytes.btr0;
    record[RECORD_BTR1] = port.bytes.btr1;
    record[RECORD_FRAME_FORMAT] = port.frameFormat;
    record[RECORD_FILTER_MODE] = port.filterMode;
    for (std::size_t i = 0; i < 4; ++i) {
        record[RECORD_CODE + i] = port.bytes.code[i];
        record[RECORD_MASK + i] = port.bytes.mask[i];
    }
    record[RECORD_NO_FILTER] = port.noFilter;
}

PortSettings UnpackPort(const std::uint8_t* record) {
    PortSettings port;
    port.baudIndex = record[RECORD_BAUD_INDEX];
    port.bytes.btr0 = record[RECORD_BTR0];
    port.bytes.btr1 = record[RECORD_BTR1];
    port.frameFormat = record[RECORD_FRAME_FORMAT];
    port.filterMode = record[RECORD_FILTER_MODE];
    for (std::size_t i = 0; i < 4; ++i) {
        port.bytes.code[i] = record[RECORD_CODE + i];
        port.bytes.mask[i] = record[RECORD_MASK + i];
    }
    port.noFilter = record[RECORD_NO_FILTER];
    return port;
}

}  // namespace

ParamBlock PackParamBlock(const GatewaySettings& settings) {
    // Zero-filled, so byte 1, which no field sets, goes out as zero too.
    ParamBlock block{};
    block[BLOCK_COMMAND_OFFSET] = CMD_WRITE_PARAMS;
    block[BLOCK_DIRECTION_OFFSET] = settings.direction;
    PackPort(settings.portA, block.data() + PORT_A_OFFSET);
    PackPort(settings.portB, block.data() + PORT_B_OFFSET);
    return block;
}

// Byte 0 is not looked at, so the caller must know that this is a parameter block.
GatewaySettings UnpackParamBlock(const ParamBlock& block) {
    GatewaySettings settings;
    settings.direction = block[BLOCK_DIRECTION_OFFSET];
    settings.portA = UnpackPort(block.data() + PORT_A_OFFSET);
    settings.portB = UnpackPort(block.data() + PORT_B_OFFSET);
    settings.fwVersion = {block[FW_VERSION_OFFSET], block[FW_VERSION_OFFSET + 1]};
    settings.hwVersion = {block[HW_VERSION_OFFSET], block[HW_VERSION_OFFSET + 1]};
    return settings;
}

}  // namespace oskaren
