#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "link/param_block.h"
#include "model/config_form.h"

namespace oskaren {

// What the conversion needs from the window that owns the form and its controls.
struct HexConversionHooks {
    virtual ~HexConversionHooks() = default;
    // Copies every bound control into the form; each conversion step begins with it.
    virtual void PullControls() = 0;
    // Tells the user about one rejected byte and returns once they have closed the message.
    virtual void ShowFormatError() = 0;
};

inline constexpr int HEX_NOT_A_DIGIT = 16;
inline constexpr int HEX_BYTE_REJECTED = 256;

// A character is one byte: every byte of a multi-byte UTF-8 character is "not a digit".
int HexDigitValue(char c);

// 0 to 255, or HEX_BYTE_REJECTED after one ShowFormatError.
int ParseHexByte(char first, char second, HexConversionHooks& hooks);

// Reads blank-separated byte groups into at most destination.size() bytes from its start;
// bytes after the last group read keep their values. Returns the number of rejected bytes,
// each stored as 0x00.
int ScanByteGroups(std::string_view text, std::span<std::uint8_t> destination,
                   HexConversionHooks& hooks);

// Each pulls, converts port A then port B, and returns the number of rejected bytes.
int ConvertBtrTexts(ConfigForm& form, HexConversionHooks& hooks);
int ConvertCodeTexts(ConfigForm& form, HexConversionHooks& hooks);
int ConvertMaskTexts(ConfigForm& form, HexConversionHooks& hooks);

struct WriteBlock {
    // The block to send; empty when a byte was rejected, since a malformed text must never
    // reach the gateway as a value the user did not type.
    std::optional<ParamBlock> block;
    int rejectedBytes = 0;
};

// Converts all texts (every rejected byte gets its message), then packs the form. When any
// byte was rejected the byte area is put back as it was before the call and no block is given.
WriteBlock BuildWriteBlock(ConfigForm& form, HexConversionHooks& hooks);

}  // namespace oskaren
