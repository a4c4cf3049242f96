#include "line/settings/json_scan.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "line/settings/file_problems.h"

namespace oskaren::line {
namespace {

using Json = nlohmann::json;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A settings file goes three deep (the document, a port, its code or mask array). The cap leaves
// room above that, so that a wrong file still gets its more telling problem (an unknown field).
constexpr std::size_t MAX_NESTING = 8;
// Its objects hold at most eight fields. The ordered parse checks each key against every one
// before it in its object, so the width is bounded before that parse; the cap leaves room for
// many wrong fields, each of which is reported.
constexpr std::size_t MAX_FIELDS = 100;

// The parser counts bytes from 1 and stops on the offending one (one past the end when the text
// ran out); people count lines and characters. Editors that save a byte order mark (which the
// parser skips) do not show it.
std::string LineAndColumn(std::string_view text, std::size_t byte) {
    const std::size_t stop = std::min(byte == 0 ? 0 : byte - 1, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t start = text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
    for (std::size_t i = start; i < stop; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;  // UTF-8 continuation bytes belong to the character before
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the parser stood at byte, as it counts: lines read before it, and bytes since the last
// line break (the end of the text counts as one more).
nlohmann::detail::position_t ParserPosition(std::string_view text, std::size_t byte) {
    nlohmann::detail::position_t position;
    position.chars_read_total = byte;
    const std::string_view read = text.substr(0, std::min(byte, text.size()));
    position.lines_read = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t lineStart = read.rfind('\n');
    position.chars_read_current_line =
        lineStart == std::string_view::npos ? byte : byte - lineStart - 1;
    return position;
}

// The parser's own words for error, without the tag and position it puts before them: the
// library makes that lead itself from the error's id and byte, so only what follows is kept. A
// lead made otherwise (a library that counts in another way) is kept whole rather than cut
// wrong. Any ill-formed UTF-8 the words quote from the file is replaced, so that they can go
// into JSON output, and what cannot be seen (a tab in a text) escaped.
std::string ParserWords(std::string_view text, const Json::parse_error& error) {
    const std::string lead =
        Json::parse_error::create(error.id, ParserPosition(text, error.byte), "", nullptr).what();
    std::string words = error.what();
    if (words.starts_with(lead)) {
        words.erase(0, lead.size());
    }
    const std::string literal = Json(words).dump(-1, ' ', false, Json::error_handler_t::replace);
    return EscapedCharacters(Json::parse(literal).get<std::string>());
}

// Reads the events of the parser without building the document. The parser itself would keep
// the last of two equal keys, so that a hand-edited file could lose a value without a word.
class Scan {
public:
    explicit Scan(std::string_view text) : m_text(text) {}

    bool null() { return Element(); }
    bool boolean(bool) { return Element(); }
    bool number_integer(Json::number_integer_t) { return Element(); }
    bool number_unsigned(Json::number_unsigned_t) { return Element(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return Element(); }
    bool string(Json::string_t&) { return Element(); }
    bool binary(Json::binary_t&) { return Element(); }

    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(Json::string_t& key) {
        Container& object = m_open.back();
        object.lastKey = key;
        if (m_problem) {
            return true;  // only a syntax error or the nesting can outrank it now
        }
        if (object.keys.size() == MAX_FIELDS) {
            m_problem = FileProblem{object.path.empty() ? "the file" : object.path,
                                    "has more than " + std::to_string(MAX_FIELDS) +
                                        " fields; a settings file's objects have at most 8"};
        } else if (!object.keys.insert(key).second) {
            m_problem = FileProblem{FieldPath(object.path, key),
                                    "given more than once; each field may appear only once"};
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
        // A syntax error outranks a duplicate found before it: the file is not JSON at all. The
        // text parser raises nothing but parse errors.
        const auto* parse = dynamic_cast<const Json::parse_error*>(&error);
        m_problem = FileProblem{LineAndColumn(m_text, position),
                                parse != nullptr ? ParserWords(m_text, *parse) : error.what()};
        return false;
    }

    const std::optional<FileProblem>& Problem() const { return m_problem; }

private:
    struct Container {
        bool isObject;
        std::string path;
        std::set<std::string> keys;
        std::string lastKey;
        std::size_t elements;
    };

    bool Open(bool isObject) {
        if (m_open.size() == MAX_NESTING) {
            // Stopping here also bounds the paths kept for the open containers, which grow
            // with the depth.
            m_problem =
                FileProblem{m_open.back().path.empty() ? "the file" : m_open.back().path,
                            "nests deeper than a settings file does: objects and arrays go " +
                                std::to_string(MAX_NESTING) + " levels deep at most"};
            return false;
        }
        std::string path;
        if (!m_open.empty()) {
            const Container& parent = m_open.back();
            path = parent.isObject ? FieldPath(parent.path, parent.lastKey)
                                   : parent.path + "[" + std::to_string(parent.elements) + "]";
        }
        m_open.push_back({isObject, std::move(path), {}, {}, 0});
        return true;
    }

    bool Close() {
        m_open.pop_back();
        return Element();
    }

    bool Element() {
        if (!m_open.empty() && !m_open.back().isObject) {
            ++m_open.back().elements;
        }
        return true;
    }

    std::string_view m_text;
    std::vector<Container> m_open;
    std::optional<FileProblem> m_problem;
};

}  // namespace

std::string FieldPath(std::string_view path, std::string_view key) {
    // A key that is empty or holds more than letters, digits and '_' is shown as JSON writes it,
    // so that the path says where the key ends and stays on one line.
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
    const std::string shown =
        plain ? std::string(key)
              : Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return path.empty() ? shown : std::string(path) + "." + shown;
}

std::optional<FileProblem> ScanJsonText(std::string_view text) {
    Scan scan(text);
    Json::sax_parse(text.begin(), text.end(), &scan);
    if (scan.Problem()) {
        return scan.Problem();
    }
    // The parser takes a NUL byte for the end of the text, so that whatever follows one after
    // the document would go unread; inside the document it would have been refused already.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        return FileProblem{LineAndColumn(text, nul + 1),
                           "syntax error while parsing value - a NUL byte (U+0000); expected end "
                           "of input"};
    }
    return std::nullopt;
}

}  // namespace oskaren::line
