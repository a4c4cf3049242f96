#pragma once

#include <string>

#include "link/param_block.h"

namespace oskaren {

// The main window's bound values, declared in the order the window exchanges them, and the
// byte area in which a write collects the bytes converted from the texts. Texts hold UTF-8.
// Integers are list indexes (-1: nothing selected) or check states; after a fill they hold the
// received byte, 0 to 255, until the next pull.
class ConfigForm {
public:
    // Rewrites the members that the defaults button restores; versions and byte area stay.
    void SetDefaults();
    // Refills every index and text from a block read from the gateway, both filter sets of
    // each port whatever its mode. The serial-port index and the byte area stay.
    void FillFromBlock(const ParamBlock& block);
    // The integers' low bytes and the byte area as it stands; reads no text.
    GatewaySettings ToSettings() const;

    int m_noFilterA = 1;
    int m_noFilterB = 1;
    int m_baudIndexA = 15;
    int m_baudIndexB = 15;
    int m_filterModeA = 0;
    int m_filterModeB = 0;
    int m_comPortIndex = 1;
    int m_direction = 0;
    std::string m_btr0A = "00";
    std::string m_btr1A = "14";
    std::string m_btr0B = "00";
    std::string m_btr1B = "14";
    std::string m_codeA = "00 00 00 01";
    // The dual-filter codes start as "00 01" but the defaults make them "00 00".
    std::string m_code1A = "00 01";
    std::string m_code2A = "00 01";
    std::string m_codeB = "00 00 00 01";
    std::string m_code1B = "00 01";
    std::string m_code2B = "00 01";
    std::string m_maskA = "FF FF FF FF";
    std::string m_mask1A = "FF FF";
    std::string m_mask2A = "FF FF";
    std::string m_maskB = "FF FF FF FF";
    std::string m_mask1B = "FF FF";
    std::string m_mask2B = "FF FF";
    std::string m_fwVersion;
    std::string m_hwVersion;
    int m_frameFormatA = 0;
    int m_frameFormatB = 0;

    // Written only by the conversion of a write; a byte no text reaches keeps its value.
    PortBytes m_portBytesA;
    PortBytes m_portBytesB;
};

}  // namespace oskaren
