#include "model/hex_text.h"

#include <array>
#include <string>

namespace oskaren {
namespace {

constexpr char kBlank = ' ';

std::uint8_t Store(int parsed, int& rejected) {
    if (parsed == HEX_BYTE_REJECTED) {
        ++rejected;
    }
    return static_cast<std::uint8_t>(parsed & 0xFF);
}

int ConvertBtrText(std::string_view text, std::uint8_t& destination, HexConversionHooks& hooks) {
    int rejected = 0;
    int parsed;
    if (text.size() == 1) {
        parsed = ParseHexByte('0', text[0], hooks);
    } else if (text.empty()) {
        // Stands for two characters that are not digits.
        parsed = ParseHexByte('\0', '\0', hooks);
    } else {
        parsed = ParseHexByte(text[0], text[1], hooks);
    }
    destination = Store(parsed, rejected);
    return rejected;
}

// Filter mode 0 reads the single-filter text; any other value the two dual-filter texts.
int ConvertFilterTexts(int filterMode, const std::string& single, const std::string& dual1,
                       const std::string& dual2, std::array<std::uint8_t, 4>& field,
                       HexConversionHooks& hooks) {
    const std::span<std::uint8_t> all(field);
    if (filterMode == FILTER_SINGLE) {
        return ScanByteGroups(single, all, hooks);
    }
    int rejected = ScanByteGroups(dual1, all.first(2), hooks);
    rejected += ScanByteGroups(dual2, all.subspan(2, 2), hooks);
    return rejected;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return HEX_NOT_A_DIGIT;
}

int ParseHexByte(char first, char second, HexConversionHooks& hooks) {
    const int high = HexDigitValue(first);
    const int low = HexDigitValue(second);
    if (high == HEX_NOT_A_DIGIT || low == HEX_NOT_A_DIGIT) {
        hooks.ShowFormatError();
        return HEX_BYTE_REJECTED;
    }
    return high * 16 + low;
}

int ScanByteGroups(std::string_view text, std::span<std::uint8_t> destination,
                   HexConversionHooks& hooks) {
    int rejected = 0;
    std::size_t count = 0;
    bool atGroupStart = true;
    for (std::size_t i = 0; i < text.size() && count < destination.size(); ++i) {
        const char c = text[i];
        if (c == kBlank) {
            atGroupStart = true;
            continue;
        }
        if (!atGroupStart) {
            continue;  // the tail of a group after its second character
        }
        atGroupStart = false;
        const bool alone = i + 1 == text.size() || text[i + 1] == kBlank;
        const int parsed =
            alone ? ParseHexByte('0', c, hooks) : ParseHexByte(c, text[i + 1], hooks);
        destination[count++] = Store(parsed, rejected);
    }
    return rejected;
}

int ConvertBtrTexts(ConfigForm& form, HexConversionHooks& hooks) {
    hooks.PullControls();
    int rejected = ConvertBtrText(form.m_btr0A, form.m_portBytesA.btr0, hooks);
    rejected += ConvertBtrText(form.m_btr1A, form.m_portBytesA.btr1, hooks);
    rejected += ConvertBtrText(form.m_btr0B, form.m_portBytesB.btr0, hooks);
    rejected += ConvertBtrText(form.m_btr1B, form.m_portBytesB.btr1, hooks);
    return rejected;
}

int ConvertCodeTexts(ConfigForm& form, HexConversionHooks& hooks) {
    hooks.PullControls();
    int rejected = ConvertFilterTexts(form.m_filterModeA, form.m_codeA, form.m_code1A,
                                      form.m_code2A, form.m_portBytesA.code, hooks);
    rejected += ConvertFilterTexts(form.m_filterModeB, form.m_codeB, form.m_code1B, form.m_code2B,
                                   form.m_portBytesB.code, hooks);
    return rejected;
}

int ConvertMaskTexts(ConfigForm& form, HexConversionHooks& hooks) {
    hooks.PullControls();
    int rejected = ConvertFilterTexts(form.m_filterModeA, form.m_maskA, form.m_mask1A,
                                      form.m_mask2A, form.m_portBytesA.mask, hooks);
    rejected += ConvertFilterTexts(form.m_filterModeB, form.m_maskB, form.m_mask1B, form.m_mask2B,
                                   form.m_portBytesB.mask, hooks);
    return rejected;
}

WriteBlock BuildWriteBlock(ConfigForm& form, HexConversionHooks& hooks) {
    const PortBytes beforeA = form.m_portBytesA;
    const PortBytes beforeB = form.m_portBytesB;

    WriteBlock result;
    result.rejectedBytes = ConvertBtrTexts(form, hooks);
    result.rejectedBytes += ConvertCodeTexts(form, hooks);
    result.rejectedBytes += ConvertMaskTexts(form, hooks);

    if (result.rejectedBytes > 0) {
        form.m_portBytesA = beforeA;
        form.m_portBytesB = beforeB;
        return result;
    }
    result.block = PackParamBlock(form.ToSettings());
    return result;
}

}  // namespace oskaren
