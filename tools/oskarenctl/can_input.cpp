/*
 * Turns the texts given for bit rates, CAN identifiers and acceptance filters into values, and
 * returns an empty optional unless the whole text fits. ParseIdRange reads both ends through
 * ParseHexId, and FilterBytesFromTexts leaves the hex groups to FilterTextBytes. Only the filter
 * function also explains a refusal, through problem.
 */
#include "tools/oskarenctl/can_input.h"

#include <charconv>
#include <cmath>
#include <tuple>

#include "model/hex_text.h"

namespace oskaren::ctl {
namespace {

std::optional<std::uint32_t> ParseHexId(std::string_view text) {
    // std::from_chars does not accept a 0x prefix in base 16, so it is removed first.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
    // Comparing end with the end of the text refuses trailing characters; a value beyond 32 bits
    // arrives as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

std::optional<double> ParseBitRate(std::string_view text) {
    double scale = 1;
    // "500k" gives 500000 and "1M" gives 1000000. A small m is not a suffix here and makes the
    // text fail.
    if (text.ends_with('k') || text.ends_with('K')) {
        scale = 1e3;
        text.remove_suffix(1);
    } else if (text.ends_with('M')) {
        scale = 1e6;
        text.remove_suffix(1);
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e3" fails the end check. from_chars also reads
    // "inf" and "nan", which isfinite turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value * scale;
}

std::optional<IdRange> ParseIdRange(std::string_view text, CanFrameFormat format) {
    const std::size_t dash = text.find('-');
    // Without a dash the count is npos, which takes the whole text, and the single identifier
    // serves as both ends. "100-1FF" is split at the first dash; "100-" leaves an empty second end
    // and is refused.
    const std::optional<std::uint32_t> first = ParseHexId(text.substr(0, dash));
    const std::optional<std::uint32_t> last =
        dash == std::string_view::npos ? first : ParseHexId(text.substr(dash + 1));
    if (!first || !last || *first > *last || *last > HighestId(format)) {
        return std::nullopt;
    }
    return IdRange{*first, *last};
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
        // Runs on across the texts of one option, so in dual mode "12 34" fills bytes 0 and 1 and
        // "56 78" bytes 2 and 3.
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
