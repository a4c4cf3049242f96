// Arbitrary blocks from the gateway: fill the form, then write it back. Input: the block (cut
// or padded with zeros to 40 bytes).
#include <algorithm>
#include <cstdint>
#include <string>

#include "link/exchanges.h"
#include "model/hex_text.h"
#include "tests/model/fuzz_check.h"
#include "tests/model/recording_hooks.h"

namespace oskaren {
namespace {

constexpr int kComPortSentinel = 42;
constexpr std::uint8_t kPrevious = 0x5A;

// Builds a pattern in which H stands for a digit and a blank for itself, then compares by
// position. Four separated bytes with a trailing blank give "HH HH HH HH ", 12 characters; two
// unseparated bytes give "HHHH". Lower-case digits fail.
bool IsUpperHexLayout(const std::string& text, std::size_t bytes, bool separated,
                      bool trailingBlank) {
    std::string expected;
    for (std::size_t i = 0; i < bytes; ++i) {
        expected += "HH";
        if (separated && (i + 1 < bytes || trailingBlank)) {
            expected += ' ';
        }
    }
    if (text.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (expected[i] == 'H' ? !digit : c != ' ') {
            return false;
        }
    }
    return true;
}

// Holds for any block, as the fill formats bytes without judging them. The lengths required are 2
// characters for BTR, 12 for single-filter, 5 for dual-filter and 4 for version texts.
void CheckTexts(const ConfigForm& f) {
    for (const std::string* t : {&f.m_btr0A, &f.m_btr1A, &f.m_btr0B, &f.m_btr1B}) {
        Require(IsUpperHexLayout(*t, 1, false, false), "BTR text layout");
    }
    for (const std::string* t : {&f.m_codeA, &f.m_maskA, &f.m_codeB, &f.m_maskB}) {
        Require(IsUpperHexLayout(*t, 4, true, true), "single-filter text layout");
    }
    for (const std::string* t : {&f.m_code1A, &f.m_code2A, &f.m_mask1A, &f.m_mask2A, &f.m_code1B,
                                 &f.m_code2B, &f.m_mask1B, &f.m_mask2B}) {
        Require(IsUpperHexLayout(*t, 2, true, false), "dual-filter text layout");
    }
    for (const std::string* t : {&f.m_fwVersion, &f.m_hwVersion}) {
        Require(IsUpperHexLayout(*t, 2, false, false), "version text layout");
    }
}

}  // namespace
}  // namespace oskaren

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace oskaren;
    ParamBlock read{};
    std::copy_n(data, std::min(size, read.size()), read.begin());
    // Unpacked straight from the block, without the form, to serve as the reference for the byte
    // area at the end.
    const GatewaySettings settings = UnpackParamBlock(read);

    ConfigForm form;
    form.m_comPortIndex = kComPortSentinel;
    form.m_portBytesA.code.fill(kPrevious);
    form.m_portBytesB.mask.fill(kPrevious);
    // Used twice: to show that the fill leaves the byte area alone, and to put it back before the
    // second write, so that the bytes checked last come from that write's conversion.
    const PortBytes bytesA = form.m_portBytesA;
    const PortBytes bytesB = form.m_portBytesB;

    form.FillFromBlock(read);
    Require(form.m_comPortIndex == kComPortSentinel, "fill keeps the serial-port index");
    Require(form.m_portBytesA == bytesA && form.m_portBytesB == bytesB, "fill keeps byte area");
    Require(form.m_direction == read[2] && form.m_baudIndexA == read[3] &&
                form.m_filterModeB == read[21] && form.m_noFilterB == read[30],
            "integers take the raw bytes");
    CheckTexts(form);

    // Written back as read, the block is the one received with the write command in front and
    // the bytes the gateway ignores cleared.
    RecordingHooks hooks;
    const WriteBlock write = BuildWriteBlock(form, hooks);
    Require(hooks.formatErrors == 0 && write.messages == 0, "filled texts convert cleanly");
    Require(write.block.has_value(), "filled form writes");
    ParamBlock expected = read;
    expected[0] = CMD_WRITE_PARAMS;
    // Byte 30, port B's no-filter value, is the last setting that is written back. Clearing from
    // 31 on also takes in the version bytes 36 to 39.
    std::fill(expected.begin() + 31, expected.end(), 0);
    expected[1] = 0;
    Require(*write.block == expected, "write returns the block read");

    // The other filter set shows the same bytes.
    form.m_filterModeA = form.m_filterModeA == FILTER_SINGLE ? FILTER_DUAL : FILTER_SINGLE;
    // Modes are raw bytes, so one may be neither constant. A write reads the dual texts for
    // anything but FILTER_SINGLE, so such a mode has to flip to FILTER_SINGLE to reach the texts
    // not yet converted.
    form.m_filterModeB = form.m_filterModeB == FILTER_SINGLE ? FILTER_DUAL : FILTER_SINGLE;
    form.m_portBytesA = bytesA;
    form.m_portBytesB = bytesB;
    // The hooks object is the one from the first write, so its error count must still be zero
    // after both.
    const WriteBlock other = BuildWriteBlock(form, hooks);
    Require(other.block.has_value() && hooks.formatErrors == 0, "other filter set converts");
    // The first write converted one set of texts and this one the other. Matching the unpacked
    // settings shows that the fill put the same bytes into both.
    Require(form.m_portBytesA == settings.portA.bytes && form.m_portBytesB == settings.portB.bytes,
            "both filter sets hold the bytes read");
    return 0;
}
