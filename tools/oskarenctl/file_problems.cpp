#include "tools/oskarenctl/file_problems.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace oskaren::ctl {
namespace {

constexpr std::size_t NOT_IN_FILE = std::numeric_limits<std::size_t>::max();

void AppendEscape(std::string& out, std::uint32_t unit) {
    char text[8];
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

std::size_t KeyPosition(const nlohmann::ordered_json* object, const std::string& key) {
    if (object == nullptr || !object->is_object()) {
        return NOT_IN_FILE;
    }
    std::size_t position = 0;
    for (const auto& item : object->items()) {
        if (item.key() == key) {
            return position;
        }
        ++position;
    }
    return NOT_IN_FILE;
}

// "portA.code[1]" as positions: portA's among the document's keys, code's within portA, 1.
std::vector<std::size_t> Place(const std::string& where, const nlohmann::ordered_json& document) {
    std::vector<std::size_t> place;
    const nlohmann::ordered_json* object = &document;
    std::size_t start = 0;
    while (start <= where.size()) {
        const std::size_t dot = std::min(where.find('.', start), where.size());
        std::string key = where.substr(start, dot - start);
        std::size_t index = NOT_IN_FILE;
        if (const std::size_t bracket = key.find('['); bracket != std::string::npos) {
            index = std::strtoul(key.c_str() + bracket + 1, nullptr, 10);
            key.erase(bracket);
        }
        const std::size_t position = KeyPosition(object, key);
        place.push_back(position);
        if (index != NOT_IN_FILE) {
            place.push_back(index);
        }
        object = position == NOT_IN_FILE ? nullptr : &(*object)[key];
        start = dot + 1;
    }
    return place;
}

}  // namespace

std::string ShownValue(const nlohmann::ordered_json& value) {
    return value.is_string() ? "\"" + Escaped(value.get_ref<const std::string&>(), true) + "\""
                             : value.dump();
}

std::string EscapedCharacters(const std::string& text) {
    return Escaped(text, false);
}

void SortInFileOrder(std::vector<FileProblem>& problems, const nlohmann::ordered_json& document) {
    std::vector<std::pair<std::vector<std::size_t>, FileProblem>> placed;
    for (FileProblem& problem : problems) {
        placed.emplace_back(Place(problem.where, document), std::move(problem));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    problems.clear();
    for (auto& [place, problem] : placed) {
        problems.push_back(std::move(problem));
    }
}

}  // namespace oskaren::ctl
