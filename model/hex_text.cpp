/*
 * Turns the form's hex texts into register bytes, formats received bytes as text, and assembles a
 * complete write. BuildWriteBlock runs the BTR, code and mask conversions in turn; each pulls the
 * controls, checks the shape of a text and only then parses it into the form's port bytes.
 * Problems go to the hooks as they are found, and the returned counts add up to decide whether a
 * block is packed or the port bytes are put back.
 */
#include "model/hex_text.h"

#include <array>
#include <cstdio>
#include <string>

#include "link/hex_bytes.h"

namespace oskaren {
namespace {

constexpr char kBlank = ' ';

// A rejected byte is still stored, as the low byte of HEX_BYTE_REJECTED, so the destination means
// something only while the count stays 0. BuildWriteBlock restores the old bytes in that case; a
// caller of a single conversion has to look at the count itself.
std::uint8_t Store(int parsed, int& rejected) {
    if (parsed == HEX_BYTE_REJECTED) {
        ++rejected;
    }
    return static_cast<std::uint8_t>(parsed & 0xFF);
}

// Takes the count of rejected bytes from ScanByteGroups and shows nothing.
struct QuietHooks : HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(FormText, int) override {}
    void ShowNoSelection(FormIndex) override {}
};

int ConvertBtrText(const ConfigForm& form, FormText field, std::uint8_t& destination,
                   HexConversionHooks& hooks) {
    const std::string& text = form.*field;
    // A wrong length costs one message and leaves the destination untouched, unlike a bad digit,
    // which overwrites it.
    if (!HasBtrShape(text)) {
        hooks.ShowFormatError(field, WHOLE_TEXT);
        return 1;
    }
    int rejected = 0;
    // A lone character is the low digit: "5" gives 0x05.
    const int parsed = text.size() == 1 ? ParseHexByte('0', text[0], field, WHOLE_TEXT, hooks)
                                        : ParseHexByte(text[0], text[1], field, WHOLE_TEXT, hooks);
    destination = Store(parsed, rejected);
    return rejected;
}

int ConvertGroupText(const ConfigForm& form, FormText field, std::span<std::uint8_t> destination,
                     HexConversionHooks& hooks) {
    const std::string& text = form.*field;
    // The destination's size sets how many groups the text must have: four for a single filter,
    // two for each dual one. A wrong shape gives one message for the whole text, a bad digit one
    // for its group.
    if (!HasGroupShape(text, destination.size())) {
        hooks.ShowFormatError(field, WHOLE_TEXT);
        return 1;
    }
    return ScanByteGroups(text, field, destination, hooks);
}

// The texts of one port's code or mask field.
struct FilterTexts {
    FormText single, dual1, dual2;
};

// Filter mode 0 reads the single-filter text; any other value the two dual-filter texts.
int ConvertFilterTexts(const ConfigForm& form, int filterMode, const FilterTexts& texts,
                       std::array<std::uint8_t, 4>& field, HexConversionHooks& hooks) {
    const std::span<std::uint8_t> all(field);
    if (filterMode == FILTER_SINGLE) {
        return ConvertGroupText(form, texts.single, all, hooks);
    }
    // The first dual text fills bytes 0 and 1, the second bytes 2 and 3. Both are converted even
    // if the first fails, so the user sees the errors of both.
    int messages = ConvertGroupText(form, texts.dual1, all.first(2), hooks);
    messages += ConvertGroupText(form, texts.dual2, all.subspan(2, 2), hooks);
    return messages;
}

// The lists whose indexes go into the block, in block order.
constexpr FormIndex kBlockLists[] = {
    &ConfigForm::m_direction,   &ConfigForm::m_baudIndexA, &ConfigForm::m_frameFormatA,
    &ConfigForm::m_filterModeA, &ConfigForm::m_baudIndexB, &ConfigForm::m_frameFormatB,
    &ConfigForm::m_filterModeB,
};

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

int ParseHexByte(char first, char second, FormText field, int group, HexConversionHooks& hooks) {
    const int high = HexDigitValue(first);
    const int low = HexDigitValue(second);
    // One message covers the pair even when both characters are bad. The field and group serve
    // only the message.
    if (high == HEX_NOT_A_DIGIT || low == HEX_NOT_A_DIGIT) {
        hooks.ShowFormatError(field, group);
        return HEX_BYTE_REJECTED;
    }
    return high * 16 + low;
}

std::string VersionText(const std::array<std::uint8_t, 2>& version) {
    char text[8];
    // Four digits and the terminator fit the buffer; version bytes 1 and 10 give "010A".
    std::snprintf(text, sizeof text, "%02X%02X", version[0], version[1]);
    return text;
}

std::string SingleFilterText(const std::array<std::uint8_t, 4>& bytes) {
    // The closing blank adds no group, so HasGroupShape does not count it when the text is
    // converted back.
    return HexBytesText(bytes) + ' ';
}

std::string DualFilterText(std::uint8_t first, std::uint8_t second) {
    return HexBytesText(std::array{first, second});
}

std::optional<std::vector<std::uint8_t>> FilterTextBytes(std::string_view text,
                                                         std::size_t groups) {
    if (!HasGroupShape(text, groups)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(groups);
    QuietHooks quiet;
    // The null field goes no further than QuietHooks, which ignores it. The shape was checked
    // above, so a count of 0 means that every element of bytes was filled from the text.
    if (ScanByteGroups(text, nullptr, bytes, quiet) != 0) {
        return std::nullopt;
    }
    return bytes;
}

bool HasBtrShape(std::string_view text) {
    return text.size() == 1 || text.size() == 2;
}

std::size_t GroupCount(std::string_view text) {
    std::size_t found = 0;
    bool inGroup = false;
    for (const char c : text) {
        // Counts each step from blank to non-blank, so leading, trailing and repeated blanks add
        // nothing. Only the space is a blank: a tab counts as part of a group.
        found += c != kBlank && !inGroup ? 1 : 0;
        inGroup = c != kBlank;
    }
    return found;
}

bool HasGroupShape(std::string_view text, std::size_t groups) {
    std::size_t length = 0;
    for (const char c : text) {
        // The run length restarts at each blank, so "0 1A" passes as two groups while "001A" fails
        // at its third character. Digits are not checked here.
        length = c == kBlank ? 0 : length + 1;
        if (length > 2) {
            return false;
        }
    }
    return GroupCount(text) == groups;
}

int ScanByteGroups(std::string_view text, FormText field, std::span<std::uint8_t> destination,
                   HexConversionHooks& hooks) {
    int rejected = 0;
    std::size_t count = 0;
    bool atGroupStart = true;
    // Stops at the end of the text or once the destination is full. With too few groups the
    // remaining bytes keep their values, so callers check HasGroupShape first.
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
        // The end test comes first, so text[i + 1] is not read past the last character.
        const bool alone = i + 1 == text.size() || text[i + 1] == kBlank;
        const int group = static_cast<int>(count) + 1;
        const int parsed = alone ? ParseHexByte('0', c, field, group, hooks)
                                 : ParseHexByte(c, text[i + 1], field, group, hooks);
        // The position advances after a rejected group too, so in "00 G1 02" the last group still
        // lands in byte 2 and is reported under its own number.
        destination[count++] = Store(parsed, rejected);
    }
    return rejected;
}

int ConvertBtrTexts(ConfigForm& form, HexConversionHooks& hooks) {
    // The pull has to come before the texts are read, or the conversion would work on what the
    // form held earlier.
    hooks.PullControls();
    int messages = ConvertBtrText(form, &ConfigForm::m_btr0A, form.m_portBytesA.btr0, hooks);
    messages += ConvertBtrText(form, &ConfigForm::m_btr1A, form.m_portBytesA.btr1, hooks);
    messages += ConvertBtrText(form, &ConfigForm::m_btr0B, form.m_portBytesB.btr0, hooks);
    messages += ConvertBtrText(form, &ConfigForm::m_btr1B, form.m_portBytesB.btr1, hooks);
    return messages;
}

int ConvertCodeTexts(ConfigForm& form, HexConversionHooks& hooks) {
    hooks.PullControls();
    // The filter mode is read after the pull and picks the texts for its port; those of the other
    // mode are not looked at, so a malformed one there raises no message.
    int messages =
        ConvertFilterTexts(form, form.m_filterModeA,
                           {&ConfigForm::m_codeA, &ConfigForm::m_code1A, &ConfigForm::m_code2A},
                           form.m_portBytesA.code, hooks);
    messages +=
        ConvertFilterTexts(form, form.m_filterModeB,
                           {&ConfigForm::m_codeB, &ConfigForm::m_code1B, &ConfigForm::m_code2B},
                           form.m_portBytesB.code, hooks);
    return messages;
}

int ConvertMaskTexts(ConfigForm& form, HexConversionHooks& hooks) {
    hooks.PullControls();
    int messages =
        ConvertFilterTexts(form, form.m_filterModeA,
                           {&ConfigForm::m_maskA, &ConfigForm::m_mask1A, &ConfigForm::m_mask2A},
                           form.m_portBytesA.mask, hooks);
    messages +=
        ConvertFilterTexts(form, form.m_filterModeB,
                           {&ConfigForm::m_maskB, &ConfigForm::m_mask1B, &ConfigForm::m_mask2B},
                           form.m_portBytesB.mask, hooks);
    return messages;
}

WriteBlock BuildWriteBlock(ConfigForm& form, HexConversionHooks& hooks) {
    // Copied before the first conversion, because the conversions write straight into the form.
    const PortBytes beforeA = form.m_portBytesA;
    const PortBytes beforeB = form.m_portBytesB;

    WriteBlock result;
    result.messages = ConvertBtrTexts(form, hooks);
    result.messages += ConvertCodeTexts(form, hooks);
    result.messages += ConvertMaskTexts(form, hooks);
    // A list with no selection would go out as 0xFF, a value the window never showed.
    for (const FormIndex list : kBlockLists) {
        // Runs after the conversions, whose pulls come before the indexes are read. The
        // serial-port index is not part of the block and is not checked.
        if (form.*list < 0) {
            hooks.ShowNoSelection(list);
            ++result.messages;
        }
    }

    // All or nothing: one message from any text or list undoes the bytes of both ports, including
    // those that converted well.
    if (result.messages > 0) {
        form.m_portBytesA = beforeA;
        form.m_portBytesB = beforeB;
        return result;
    }
    // ToSettings takes the port bytes as they stand and reads no text, so it must follow the
    // conversions.
    result.block = PackParamBlock(form.ToSettings());
    return result;
}

}  // namespace oskaren
