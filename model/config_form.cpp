/*
 * Carries settings between the window's values and the gateway's form. After a read, FillFromBlock
 * unpacks the block and rewrites indexes and texts; for a write, ToSettings gathers the integers
 * and the two byte areas. No text is converted here, so the byte areas must be filled from the
 * texts before ToSettings is called, or it returns the bytes they held before.
 */
#include "model/config_form.h"

#include <array>
#include <cstdint>

#include "link/hex_bytes.h"
#include "model/hex_text.h"

namespace oskaren {
namespace {

// Keeps the low eight bits, so an index of -1 (nothing selected) becomes 0xFF.
std::uint8_t LowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void ConfigForm::SetDefaults() {
    m_noFilterA = 1;
    m_noFilterB = 1;
    // Index 15 is the 1000Kbps preset, whose texts are "00" and "14". The BTR texts below repeat
    // them by hand, so the index and the texts must change together.
    m_baudIndexA = 15;
    m_baudIndexB = 15;
    m_filterModeA = 0;
    m_filterModeB = 0;
    m_comPortIndex = 1;
    m_direction = 0;
    m_btr0A = "00";
    m_btr1A = "14";
    m_btr0B = "00";
    m_btr1B = "14";
    m_codeA = "00 00 00 01";
    m_code1A = "00 00";
    m_code2A = "00 00";
    m_codeB = "00 00 00 01";
    m_code1B = "00 00";
    m_code2B = "00 00";
    m_maskA = "FF FF FF FF";
    m_mask1A = "FF FF";
    m_mask2A = "FF FF";
    m_maskB = "FF FF FF FF";
    m_mask1B = "FF FF";
    m_mask2B = "FF FF";
    m_frameFormatA = 0;
    m_frameFormatB = 0;
}

void ConfigForm::FillFromBlock(const ParamBlock& block) {
    const GatewaySettings s = UnpackParamBlock(block);
    m_direction = s.direction;

    m_baudIndexA = s.portA.baudIndex;
    m_btr0A = HexBytesText(std::array{s.portA.bytes.btr0});
    m_btr1A = HexBytesText(std::array{s.portA.bytes.btr1});
    m_frameFormatA = s.portA.frameFormat;
    m_filterModeA = s.portA.filterMode;
    // The same four code bytes fill both views, once as a whole and once as two pairs, so either
    // filter mode shows what was received. The mask texts below work alike.
    m_codeA = SingleFilterText(s.portA.bytes.code);
    m_code1A = DualFilterText(s.portA.bytes.code[0], s.portA.bytes.code[1]);
    m_code2A = DualFilterText(s.portA.bytes.code[2], s.portA.bytes.code[3]);
    m_maskA = SingleFilterText(s.portA.bytes.mask);
    m_mask1A = DualFilterText(s.portA.bytes.mask[0], s.portA.bytes.mask[1]);
    m_mask2A = DualFilterText(s.portA.bytes.mask[2], s.portA.bytes.mask[3]);
    m_noFilterA = s.portA.noFilter;

    m_baudIndexB = s.portB.baudIndex;
    m_btr0B = HexBytesText(std::array{s.portB.bytes.btr0});
    m_btr1B = HexBytesText(std::array{s.portB.bytes.btr1});
    m_frameFormatB = s.portB.frameFormat;
    m_filterModeB = s.portB.filterMode;
    m_codeB = SingleFilterText(s.portB.bytes.code);
    m_code1B = DualFilterText(s.portB.bytes.code[0], s.portB.bytes.code[1]);
    m_code2B = DualFilterText(s.portB.bytes.code[2], s.portB.bytes.code[3]);
    m_maskB = SingleFilterText(s.portB.bytes.mask);
    m_mask1B = DualFilterText(s.portB.bytes.mask[0], s.portB.bytes.mask[1]);
    m_mask2B = DualFilterText(s.portB.bytes.mask[2], s.portB.bytes.mask[3]);
    m_noFilterB = s.portB.noFilter;

    m_fwVersion = VersionText(s.fwVersion);
    m_hwVersion = VersionText(s.hwVersion);
}

GatewaySettings ConfigForm::ToSettings() const {
    GatewaySettings s;
    s.direction = LowByte(m_direction);
    s.portA.baudIndex = LowByte(m_baudIndexA);
    // Code, mask and BTR bytes come from the byte area, not from the texts on screen. The versions
    // are not copied into the result.
    s.portA.bytes = m_portBytesA;
    s.portA.frameFormat = LowByte(m_frameFormatA);
    s.portA.filterMode = LowByte(m_filterModeA);
    s.portA.noFilter = LowByte(m_noFilterA);
    s.portB.baudIndex = LowByte(m_baudIndexB);
    s.portB.bytes = m_portBytesB;
    s.portB.frameFormat = LowByte(m_frameFormatB);
    s.portB.filterMode = LowByte(m_filterModeB);
    s.portB.noFilter = LowByte(m_noFilterB);
    return s;
}

}  // namespace oskaren
