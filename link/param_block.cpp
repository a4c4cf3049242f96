#include "link/param_block.h"

#include "link/exchanges.h"

namespace oskaren {
namespace {

// Offsets inside a port's 14-byte record.
constexpr std::size_t kBaudIndex = 0;
constexpr std::size_t kBtr0 = 1;
constexpr std::size_t kBtr1 = 2;
constexpr std::size_t kFrameFormat = 3;
constexpr std::size_t kFilterMode = 4;
constexpr std::size_t kCode = 5;
constexpr std::size_t kMask = 9;
constexpr std::size_t kNoFilter = 13;

constexpr std::size_t kDirection = 2;
constexpr std::size_t kFwVersion = 36;
constexpr std::size_t kHwVersion = 38;

void PackPort(const PortSettings& port, std::uint8_t* record) {
    record[kBaudIndex] = port.baudIndex;
    record[kBtr0] = port.bytes.btr0;
    record[kBtr1] = port.bytes.btr1;
    record[kFrameFormat] = port.frameFormat;
    record[kFilterMode] = port.filterMode;
    for (std::size_t i = 0; i < 4; ++i) {
        record[kCode + i] = port.bytes.code[i];
        record[kMask + i] = port.bytes.mask[i];
    }
    record[kNoFilter] = port.noFilter;
}

PortSettings UnpackPort(const std::uint8_t* record) {
    PortSettings port;
    port.baudIndex = record[kBaudIndex];
    port.bytes.btr0 = record[kBtr0];
    port.bytes.btr1 = record[kBtr1];
    port.frameFormat = record[kFrameFormat];
    port.filterMode = record[kFilterMode];
    for (std::size_t i = 0; i < 4; ++i) {
        port.bytes.code[i] = record[kCode + i];
        port.bytes.mask[i] = record[kMask + i];
    }
    port.noFilter = record[kNoFilter];
    return port;
}

}  // namespace

ParamBlock PackParamBlock(const GatewaySettings& settings) {
    ParamBlock block{};
    block[0] = CMD_WRITE_PARAMS;
    block[kDirection] = settings.direction;
    PackPort(settings.portA, block.data() + PORT_A_OFFSET);
    PackPort(settings.portB, block.data() + PORT_B_OFFSET);
    return block;
}

GatewaySettings UnpackParamBlock(const ParamBlock& block) {
    GatewaySettings settings;
    settings.direction = block[kDirection];
    settings.portA = UnpackPort(block.data() + PORT_A_OFFSET);
    settings.portB = UnpackPort(block.data() + PORT_B_OFFSET);
    settings.fwVersion = {block[kFwVersion], block[kFwVersion + 1]};
    settings.hwVersion = {block[kHwVersion], block[kHwVersion + 1]};
    return settings;
}

}  // namespace oskaren
