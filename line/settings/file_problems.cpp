#include "line/settings/file_problems.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace oskaren::line {
namespace {

void AppendEscape(std::string& out, std::uint32_t unit) {
    char text[16];  // room for any 32-bit value, though units are 16-bit
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(unit));
    out += text;
}

// The code point of the UTF-8 sequence at text[i], moving i past it. The parser accepted only
// well-formed UTF-8, so the sequence is whole.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return point;
}

// text with every character outside printable ASCII escaped, and with quote and backslash too
// when asQuoted.
std::string Escaped(const std::string& text, bool asQuoted) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (asQuoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += c;
            ++i;
        } else if (const std::uint32_t point = NextCodePoint(text, i); point > 0xFFFF) {
            // As JSON writes such a character: a surrogate pair.
            AppendEscape(out, 0xD800 + ((point - 0x10000) >> 10));
            AppendEscape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            AppendEscape(out, point);
        }
    }
    return out;
}

}  // namespace

std::string ShownValue(const nlohmann::ordered_json& value) {
    return value.is_string() ? "\"" + Escaped(value.get_ref<const std::string&>(), true) + "\""
                             : value.dump();
}

std::string EscapedCharacters(const std::string& text) {
    return Escaped(text, false);
}

void SortInFileOrder(std::vector<FileProblem>& problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const FileProblem& a, const FileProblem& b) { return a.place < b.place; });
    if (problems.size() > MAX_LISTED_PROBLEMS) {
        const std::size_t more = problems.size() - MAX_LISTED_PROBLEMS;
        problems.resize(MAX_LISTED_PROBLEMS);
        problems.push_back({"", "and " + std::to_string(more) + " more problems"});
    }
}

}  // namespace oskaren::line
