/*
 * Turns command-line texts into the numbers and bit patterns that the CAN calculators work on, or
 * into nothing when a text does not fit. Small helpers read a whole hex or decimal number, and the
 * public functions strip prefixes, units and separators before handing them the rest. The rate,
 * sample point and BTR functions answer a bad text only with an empty optional; the others also
 * write a message through problem, which must point to a string. No state is kept between calls.
 */
#include "tools/oskarenctl/can_input.h"

#include <charconv>
#include <cmath>
#include <tuple>

#include "model/hex_text.h"
#include "res/texts.h"

namespace oskaren::ctl {
namespace {

bool HasHexPrefix(std::string_view text) {
    return text.starts_with("0x") || text.starts_with("0X");
}

// from_chars stops at the first character that is no hex digit, so the end must be reached: "12G"
// is refused, and so is a second "0x". A number above 32 bits fails as out of range rather than
// wrapping.
std::optional<std::uint32_t> ParseHex(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A hex number with its 0x, or without when prefixOptional.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, bool prefixOptional) {
    if (HasHexPrefix(text)) {
        text.remove_prefix(2);
    } else if (!prefixOptional) {
        return std::nullopt;
    }
    return ParseHex(text);
}

// The fixed format takes no exponent, so "1e3" leaves "e3" unread and is refused. from_chars does
// accept "inf" and "nan", hence the isfinite test; a minus sign passes too, and the callers check
// the range.
std::optional<double> ParseDecimal(std::string_view text) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> ParseBitRate(std::string_view text) {
    // List items are tried before the suffixes, since "500Kbps" ends in none of them and would
    // fail as a number. The match is exact, and item 0 is skipped.
    for (std::size_t index = 1; index < res::kBaudListItems.size(); ++index) {
        if (const std::optional<BitTiming> preset = BaudItemTiming(static_cast<int>(index));
            preset && text == res::kBaudListItems[index]) {
            return preset->BitRate();
        }
    }
    double scale = 1;
    if (text.ends_with('k') || text.ends_with('K')) {
        scale = 1e3;
        text.remove_suffix(1);
    } else if (text.ends_with('M')) {
        scale = 1e6;
        text.remove_suffix(1);
    }
    const std::optional<double> value = ParseDecimal(text);
    if (!value || !(*value > 0)) {
        return std::nullopt;
    }
    return *value * scale;
}

std::optional<double> ParseSamplePoint(std::string_view text) {
    if (text.ends_with('%')) {
        text.remove_suffix(1);
    }
    const std::optional<double> value = ParseDecimal(text);
    // The value stays in percent: "87.5%" gives 87.5, while the fraction "0.875" is below 1 and
    // refused.
    if (!value || *value < 1 || *value > 99) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint8_t> ParseBtrByte(std::string_view text) {
    if (HasHexPrefix(text)) {
        text.remove_prefix(2);
    }
    // With at most two digits left the value cannot pass 0xFF, so the cast below loses nothing. An
    // empty text meets the length test, but ParseHex refuses it.
    const std::optional<std::uint32_t> value = text.size() <= 2 ? ParseHex(text) : std::nullopt;
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::optional<IdRange> ParseIdRange(std::string_view text, CanFrameFormat format, bool hex,
                                    std::string* problem) {
    const std::size_t dash = text.find('-');
    const std::string_view firstText = text.substr(0, dash);
    const std::string_view lastText =
        dash == std::string_view::npos ? firstText : text.substr(dash + 1);
    const std::optional<std::uint32_t> first = ParseHexNumber(firstText, hex);
    const std::optional<std::uint32_t> last = ParseHexNumber(lastText, hex);
    const std::string highest = IdText(HighestId(format), format);
    if (!first || !last) {
        // Read again with the prefix optional, only to choose the message: "0x100-17F" gets the
        // hint about 0x with the bare "17F" in it. With hex set this repeats the reading that
        // failed, so the general message is used.
        const bool unprefixed = ParseHexNumber(firstText, true) && ParseHexNumber(lastText, true);
        const std::string_view bare = first ? lastText : firstText;
        *problem = unprefixed ? "identifiers are hexadecimal with 0x, such as 0x" +
                                    std::string(bare) + ", or give --hex"
                              : "expected an identifier or a range of them in hex, such as "
                                "0x123 or 0x100-0x17F";
        return std::nullopt;
    }
    if (*first > *last) {
        *problem = "the range runs backwards; the lower identifier comes first, " +
                   IdText(*last, format) + "-" + IdText(*first, format);
        return std::nullopt;
    }
    // first is no higher than last by now, so testing last covers both ends.
    if (*last > HighestId(format)) {
        *problem = "past " + highest + ", the highest " +
                   (format == CanFrameFormat::Standard ? "standard identifier (or give --extended)"
                                                       : "extended identifier");
        return std::nullopt;
    }
    return IdRange{*first, *last};
}

std::optional<std::pair<int, MaskedBits>> ParseDataCondition(std::string_view text,
                                                             std::string* problem) {
    *problem =
        "expected N=VALUE or N=VALUE/COMPARED: data byte 1 or 2, a hex byte such as 0x12, "
        "and the bits compared, 0xF0 (all eight when left out)";
    const std::size_t equals = text.find('=');
    // An "=" at index 1 proves that text[0] exists and that substr(2) is in range; an empty text
    // stops here.
    if (equals != 1 || (text[0] != '1' && text[0] != '2')) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(2);
    const std::size_t slash = rest.find('/');
    const std::optional<std::uint32_t> value = ParseHexNumber(rest.substr(0, slash), false);
    const std::optional<std::uint32_t> compared =
        slash == std::string_view::npos ? 0xFF : ParseHexNumber(rest.substr(slash + 1), false);
    if (!value || !compared || *value > 0xFF || *compared > 0xFF) {
        return std::nullopt;
    }
    problem->clear();
    // Value bits that are not compared are cleared: "2=0x12/0xF0" gives byte 2 with value 0x10 and
    // compared bits 0xF0.
    return std::pair{text[0] - '0', MaskedBits{*value & *compared, *compared}};
}

std::optional<FilterBytes> FilterBytesFromTexts(const std::vector<std::string>& code,
                                                const std::vector<std::string>& mask,
                                                CanFilterMode mode, std::string* problem) {
    const bool single = mode == CanFilterMode::Single;
    const std::size_t texts = single ? 1 : 2;
    const std::size_t groups = single ? 4 : 2;
    const char* shape = single ? "one text of four hex bytes, such as \"00 00 00 01\""
                               : "two texts of two hex bytes each, such as \"12 34\" \"56 78\"";
    FilterBytes bytes;
    for (const auto& [name, given, into] :
         {std::tuple{"--code", &code, &bytes.code}, std::tuple{"--mask", &mask, &bytes.mask}}) {
        if (given->size() != texts) {
            *problem = std::string(name) + ": expected " + shape;
            return std::nullopt;
        }
        // at runs on from one text to the next, so for dual the second text fills the bytes after
        // the first: "12 34" "56 78" becomes 12 34 56 78.
        std::size_t at = 0;
        for (const std::string& text : *given) {
            const std::optional<std::vector<std::uint8_t>> read = FilterTextBytes(text, groups);
            if (!read) {
                *problem = std::string(name) + " \"" + text + "\": expected " + shape;
                return std::nullopt;
            }
            for (const std::uint8_t b : *read) {
                (*into)[at++] = b;
            }
        }
    }
    return bytes;
}

}  // namespace oskaren::ctl
