#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/param_block.h"
#include "model/config_form.h"

namespace oskaren {

// A hex text or a list index of the form, so that a message can name the field it is about.
using FormText = std::string ConfigForm::*;
using FormIndex = int ConfigForm::*;

// What the conversion needs from the window that owns the form and its controls.
struct HexConversionHooks {
    virtual ~HexConversionHooks() = default;
    // Copies every bound control into the form; each conversion step begins with it.
    virtual void PullControls() = 0;
    // Tells the user that the form's text field does not convert, as a whole (group
    // WHOLE_TEXT) or in the byte of its group-th blank-separated group, counted from 1, and
    // returns once they have closed the message. field is null for a text that is no field of
    // the form.
    virtual void ShowFormatError(FormText field, int group) = 0;
    // Tells the user that the list bound to field has no item selected; returns once closed.
    virtual void ShowNoSelection(FormIndex field) = 0;
};

inline constexpr int HEX_NOT_A_DIGIT = 16;
inline constexpr int HEX_BYTE_REJECTED = 256;
inline constexpr int WHOLE_TEXT = 0;

// A character is one byte: every byte of a multi-byte UTF-8 character is "not a digit".
int HexDigitValue(char c);

// 0 to 255, or HEX_BYTE_REJECTED after one ShowFormatError about group of field.
int ParseHexByte(char first, char second, FormText field, int group, HexConversionHooks& hooks);

// Whether a text has the shape of its field, whatever its characters are: a BTR text is one
// or two characters; a code or mask text is exactly `groups` groups of one or two characters,
// separated by ASCII blanks (leading, trailing and repeated blanks are fine).
bool HasBtrShape(std::string_view text);
bool HasGroupShape(std::string_view text, std::size_t groups);
// The number of groups of a code or mask text, blank-separated, whatever their characters.
std::size_t GroupCount(std::string_view text);

// Two version bytes as the window shows them and a settings file writes them, e.g. "0102".
std::string VersionText(const std::array<std::uint8_t, 2>& version);

// The texts a fill writes for code or mask bytes: "12 34 56 78 " for a single-filter field (the
// trailing blank reads back as a mere separator, so the text converts into the same bytes) and
// "12 34" for a dual-filter one.
std::string SingleFilterText(const std::array<std::uint8_t, 4>& bytes);
std::string DualFilterText(std::uint8_t first, std::uint8_t second);

// The bytes of a single-filter (4) or dual-filter (2) code or mask text as a write converts
// them, or nothing where the write would refuse the text.
std::optional<std::vector<std::uint8_t>> FilterTextBytes(std::string_view text, std::size_t groups);

// Reads blank-separated byte groups into at most destination.size() bytes from its start;
// bytes after the last group read keep their values. Returns the number of rejected bytes,
// each stored as 0x00 and reported as a fault of field.
int ScanByteGroups(std::string_view text, FormText field, std::span<std::uint8_t> destination,
                   HexConversionHooks& hooks);

// Each pulls, converts port A then port B, and returns the number of messages it showed. A
// text without the shape of its field gets one message and writes nothing; a text with it
// gets one message per rejected byte.
int ConvertBtrTexts(ConfigForm& form, HexConversionHooks& hooks);
int ConvertCodeTexts(ConfigForm& form, HexConversionHooks& hooks);
int ConvertMaskTexts(ConfigForm& form, HexConversionHooks& hooks);

struct WriteBlock {
    // The block to send; empty after any message, since a text that does not spell its field,
    // or a list that shows nothing, must never reach the gateway as a value the user did not
    // see.
    std::optional<ParamBlock> block;
    // Malformed texts, rejected bytes and lists with no selection, one message each.
    int messages = 0;
};

// Converts all texts (every fault gets its message), then asks for a selection in each list
// that goes into the block, then packs the form. After any message the byte area is put back
// as it was before the call and no block is given.
WriteBlock BuildWriteBlock(ConfigForm& form, HexConversionHooks& hooks);

}  // namespace oskaren
