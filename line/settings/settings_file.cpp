/*
 * Reads a settings file's text into a SettingsFile, writes settings back as the same JSON, and
 * compares settings. Reading runs in a fixed order: size limit, ScanJsonText, the ordered parse,
 * then Reader, which records each problem with its path and its place in the file. SettingsToJson
 * and CompareSettings both take a port's values from PortJson, so a difference shows a value just
 * as a file would. The key constants and name tables serve reading and writing alike, so a change
 * to one alters both what is accepted and what is written.
 */
#include "line/settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

#include "line/settings/file_problems.h"
#include "line/settings/json_scan.h"
#include "line/settings/nearest_word.h"
#include "link/hex_bytes.h"
#include "model/bit_timing.h"
#include "model/hex_text.h"
#include "res/texts.h"

namespace oskaren::line {
namespace {

// Keeps the keys in the order written, so that the file reads as documented and a problem is
// reported for the first offending key in the order the user wrote them.
using OrderedJson = nlohmann::ordered_json;
using Names = std::span<const std::string_view>;

constexpr std::string_view FORMAT_NAME = "oskaren-settings";
// Written into each file and the one number accepted on reading, so raising it makes files with
// the old number refused.
constexpr unsigned FORMAT_VERSION = 1;

constexpr std::string_view KEY_FORMAT = "format";
constexpr std::string_view KEY_FORMAT_VERSION = "formatVersion";
constexpr std::string_view KEY_DIRECTION = "direction";
constexpr std::string_view KEY_PORT_A = "portA";
constexpr std::string_view KEY_PORT_B = "portB";
constexpr std::string_view KEY_FIRMWARE_VERSION = "firmwareVersion";
constexpr std::string_view KEY_HARDWARE_VERSION = "hardwareVersion";
// A key left out of this list is reported as an unknown field even if Reader looks it up. The
// order is the one in which messages list the fields.
constexpr std::array<std::string_view, 7> TOP_FIELDS = {
    KEY_FORMAT, KEY_FORMAT_VERSION,   KEY_DIRECTION,       KEY_PORT_A,
    KEY_PORT_B, KEY_FIRMWARE_VERSION, KEY_HARDWARE_VERSION};

constexpr std::string_view KEY_BAUD = "baud";
constexpr std::string_view KEY_BTR0 = "btr0";
constexpr std::string_view KEY_BTR1 = "btr1";
constexpr std::string_view KEY_FRAME_FORMAT = "frameFormat";
constexpr std::string_view KEY_FILTER_MODE = "filterMode";
constexpr std::string_view KEY_CODE = "code";
constexpr std::string_view KEY_MASK = "mask";
constexpr std::string_view KEY_RECEIVE_ALL = "receiveAll";
constexpr std::array<std::string_view, 8> PORT_FIELDS = {
    KEY_BAUD,        KEY_BTR0, KEY_BTR1, KEY_FRAME_FORMAT,
    KEY_FILTER_MODE, KEY_CODE, KEY_MASK, KEY_RECEIVE_ALL};

// Each list's names stand at the index of the value they name.
constexpr auto DIRECTION_NAMES = [] {
    // The size must cover each value used as an index. A slot left unset would hold an empty name,
    // which an empty text in a file would then match.
    std::array<std::string_view, 3> names{};
    names[DIR_BOTH] = "both";
    names[DIR_A_TO_B] = "a-to-b";
    names[DIR_B_TO_A] = "b-to-a";
    return names;
}();
constexpr auto FRAME_NAMES = [] {
    std::array<std::string_view, 2> names{};
    names[FRAME_STANDARD] = "standard";
    names[FRAME_EXTENDED] = "extended";
    return names;
}();
constexpr auto FILTER_NAMES = [] {
    std::array<std::string_view, 2> names{};
    names[FILTER_SINGLE] = "single";
    names[FILTER_DUAL] = "dual";
    return names;
}();
// The window's baud list, with plain names for its blank first item and its custom last item
// (six blanks and a Chinese word would be hard to type and to read in a file).
constexpr auto BAUD_NAMES = [] {
    // Starts as a copy of the window's list, so its length follows that list and an index here
    // equals the port's baudIndex.
    std::array<std::string_view, res::kBaudListItems.size()> names = res::kBaudListItems;
    names.front() = "blank";
    names.back() = "custom";
    return names;
}();

// A value without a name is written as a number, so no byte is lost: direction 7 has no name, is
// written as 7, and Byte reads it back as 7.
OrderedJson NamedOrNumber(std::uint8_t value, Names names) {
    if (value < names.size()) {
        return OrderedJson(std::string(names[value]));
    }
    return OrderedJson(value);
}

// Mode 0 reads the one single-filter text; every other mode the two dual-filter texts.
OrderedJson FilterJson(std::uint8_t filterMode, const std::array<std::uint8_t, 4>& bytes) {
    const std::span<const std::uint8_t> all(bytes);
    if (filterMode == FILTER_SINGLE) {
        return OrderedJson(HexBytesText(all));
    }
    // Bytes 0 and 1 make the first text, 2 and 3 the second; FilterField splits them the same way
    // when it reads.
    return OrderedJson::array({HexBytesText(all.first(2)), HexBytesText(all.subspan(2))});
}

// Just 0 and 1 become false and true. A value such as 2 stays a number, since writing it as true
// would bring it back as 1.
OrderedJson ReceiveAllJson(std::uint8_t noFilter) {
    if (noFilter <= 1) {
        return OrderedJson(noFilter == 1);
    }
    return OrderedJson(noFilter);
}

// The order of assignment is the order of the fields in the file. CompareSettings fetches values
// from this object with at(), which throws for an absent key, so each field in PORT_ROWS needs its
// key here.
OrderedJson PortJson(const PortSettings& port) {
    OrderedJson json = OrderedJson::object();
    json[KEY_BAUD] = NamedOrNumber(port.baudIndex, BAUD_NAMES);
    json[KEY_BTR0] = HexBytesText(std::span(&port.bytes.btr0, 1));
    json[KEY_BTR1] = HexBytesText(std::span(&port.bytes.btr1, 1));
    json[KEY_FRAME_FORMAT] = NamedOrNumber(port.frameFormat, FRAME_NAMES);
    json[KEY_FILTER_MODE] = NamedOrNumber(port.filterMode, FILTER_NAMES);
    json[KEY_CODE] = FilterJson(port.filterMode, port.bytes.code);
    json[KEY_MASK] = FilterJson(port.filterMode, port.bytes.mask);
    json[KEY_RECEIVE_ALL] = ReceiveAllJson(port.noFilter);
    return json;
}

// Adds the quotes without escaping, which is enough for the fixed names passed here; a text value
// read from a file goes through ShownValue instead.
std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// e.g. «"both", "a-to-b", "b-to-a" or a whole number 0 to 255»
std::string NamesOrNumber(Names names) {
    std::string list;
    for (const std::string_view name : names) {
        list += (list.empty() ? "" : ", ") + Quoted(name);
    }
    return list + " or a whole number 0 to 255";
}

std::string FieldList(Names fields) {
    std::string list;
    for (const std::string_view field : fields) {
        list += (list.empty() ? "" : ", ") + std::string(field);
    }
    return list;
}

std::string TypeName(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::string:
            return "a text";
        case OrderedJson::value_t::boolean:
            return "true or false";
        case OrderedJson::value_t::object:
            return "an object";
        case OrderedJson::value_t::array:
            return "an array";
        case OrderedJson::value_t::null:
            return "null";
        // Integers, unsigned integers and floating-point values are separate types in the library,
        // and all are called a number here.
        default:
            return "a number";
    }
}

// groups is the number of bytes the field holds; callers pass 1, 2 or 4, and the default stands
// for 4.
std::string HexShape(std::size_t groups) {
    switch (groups) {
        case 1:
            return "one group of one or two hex digits, such as \"1C\"";
        case 2:
            return "two groups of one or two hex digits separated by blanks, such as \"00 01\"";
        default:
            return "four groups of one or two hex digits separated by blanks, such as "
                   "\"00 00 00 01\"";
    }
}

const std::string DUAL_SHAPE =
    "an array of two texts of two groups of one or two hex digits each, such as "
    "[\"00 00\", \"00 01\"]";

// Byte groups as the window's fields show them; unlike the window, which reads what it can, a
// file must hold exactly one group per byte so that no byte is guessed.
bool ReadGroups(std::string_view text, std::span<std::uint8_t> bytes) {
    // Counts the groups stored so far. Blanks are skipped in runs and at both ends, so " 1C  0"
    // fills two bytes with 0x1C and 0x00. On false, groups before the offending one have already
    // been stored.
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // The last group has no blank after it; find then gives npos, which min turns into the end
        // of the text.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string_view group = text.substr(i, end - i);
        // Tested before the store below, so a surplus group cannot write past the span. Three
        // digits could exceed a byte.
        if (count == bytes.size() || group.size() > 2) {
            return false;
        }
        int value = 0;
        for (const char c : group) {
            const int digit = HexDigitValue(c);
            if (digit == HEX_NOT_A_DIGIT) {
                return false;
            }
            // For "1C" the value goes from 1 to 1 * 16 + 12 = 28; a single digit stands for
            // itself.
            value = value * 16 + digit;
        }
        bytes[count++] = static_cast<std::uint8_t>(value);
        i = end;
    }
    // Too few groups fail here, an empty text among them.
    return count == bytes.size();
}

// Where a value stands: its path as a problem shows it, and its place in the file's order.
struct Spot {
    std::string where;
    // One position per level, counted from 0. In a file written by FormatSettingsFile,
    // portA.code[1] has the place {3, 5, 1}: portA is the fourth key, code the sixth key in it.
    // Comparing places element by element puts it before anything in portB, which starts with 4.
    std::vector<std::size_t> place;
};

Spot Field(const Spot& object, std::string_view key, std::size_t position) {
    Spot spot{FieldPath(object.where, key), object.place};
    spot.place.push_back(position);
    return spot;
}

Spot Item(const Spot& array, std::size_t index) {
    Spot spot{array.where + "[" + std::to_string(index) + "]", array.place};
    spot.place.push_back(index);
    return spot;
}

// A field looked up in its object: its value (null when it is missing) and where it stands; a
// missing one after every present key of the object.
struct Found {
    // Points into the parsed document, so it is good only while that document lives unchanged.
    const OrderedJson* value;
    Spot at;
};

// Walks the keys instead of using a lookup because the position is needed too. The callers make
// sure that object really is a JSON object first.
Found Look(const OrderedJson& object, const Spot& spot, std::string_view key) {
    std::size_t position = 0;
    for (const auto& item : object.items()) {
        if (item.key() == key) {
            return {&item.value(), Field(spot, key, position)};
        }
        ++position;
    }
    return {nullptr, Field(spot, key, PLACE_MISSING)};
}

// Checks a parsed document field by field and gathers every problem; a field is looked at only
// when what it depends on (its object, a port's filter mode) is sound.
class Reader {
public:
    explicit Reader(std::vector<FileProblem>& problems) : m_problems(problems) {}

    bool Document(const OrderedJson& document, SettingsFile& file) {
        // Empty path and place stand for the document itself, so its fields get bare paths such as
        // "portA"; the {} passed to Look elsewhere means the same.
        const Spot top;
        bool sound = Object(document, top, TOP_FIELDS);
        // Object has recorded the problem already, and there are no fields to look up.
        if (!document.is_object()) {
            return false;
        }
        // The check stands to the left of && here and below so that it runs even when sound is
        // already false. The other way round, the first problem would hide the later ones.
        sound = FormatFields(document) && sound;
        sound =
            NamedField(document, top, KEY_DIRECTION, DIRECTION_NAMES, file.settings.direction) &&
            sound;
        sound = PortField(document, KEY_PORT_A, file.settings.portA) && sound;
        sound = PortField(document, KEY_PORT_B, file.settings.portB) && sound;
        return Versions(document, file) && sound;
    }

private:
    // Returns false so that callers can record a problem and fail in one step. Each false result
    // of Reader thus comes with at least one recorded problem, which the single-problem
    // ParseSettingsFile relies on.
    bool Refuse(const Spot& at, std::string what) {
        m_problems.push_back({at.where, std::move(what), at.place});
        return false;
    }

    bool Missing(const Spot& at, const std::string& allowed) {
        return Refuse(at, "missing; expected " + allowed);
    }

    // An unknown key makes the object unsound but does not end the checks: the callers go on to
    // the known fields, so one reading reports both kinds of problem.
    bool Object(const OrderedJson& value, const Spot& at, Names fields) {
        if (!value.is_object()) {
            // The document's own path is empty, so it is called "the file" in the message.
            return Refuse({at.where.empty() ? "the file" : at.where, at.place},
                          "expected an object with the fields " + FieldList(fields) + ", not " +
                              TypeName(value));
        }
        bool known = true;
        std::size_t position = 0;
        for (const auto& item : value.items()) {
            if (std::find(fields.begin(), fields.end(), item.key()) == fields.end()) {
                // For "buad" in a port the limit starts at 4 / 2 + 1 = 3; "baud" is one swap away
                // and is suggested. With no word near enough the guess is left out of the message.
                const std::string nearest = NearestWord(item.key(), fields);
                const std::string guess =
                    nearest.empty() ? "" : "did you mean " + Quoted(nearest) + "? ";
                known = Refuse(Field(at, item.key(), position),
                               "unknown field; " + guess + "allowed here: " + FieldList(fields));
            }
            ++position;
        }
        return known;
    }

    bool FormatFields(const OrderedJson& document) {
        const std::string name = Quoted(FORMAT_NAME);
        const Found format = Look(document, {}, KEY_FORMAT);
        // Remembers a wrong format name while the version is still checked, so both can be
        // reported.
        bool sound = true;
        if (format.value == nullptr) {
            sound = Missing(format.at, name);
        } else if (!format.value->is_string() ||
                   format.value->get_ref<const std::string&>() != FORMAT_NAME) {
            sound = Refuse(format.at, "expected " + name + ", not " + ShownValue(*format.value));
        }
        const std::string version = std::to_string(FORMAT_VERSION);
        const Found number = Look(document, {}, KEY_FORMAT_VERSION);
        if (number.value == nullptr) {
            return Missing(number.at, version);
        }
        // The type is tested first because get<double>() throws on a text. Compared as a double,
        // 1.0 passes as version 1.
        if (!number.value->is_number() || number.value->get<double>() != FORMAT_VERSION) {
            return Refuse(number.at, "expected " + version +
                                         ", the only format version this program reads, "
                                         "not " +
                                         ShownValue(*number.value));
        }
        return sound;
    }

    bool Byte(const OrderedJson& value, const Spot& at, const std::string& allowed,
              std::uint8_t& out) {
        // JSON does not tell 5 from 5.0, and neither does JSON Schema; a double holds every
        // number that passes exactly.
        const double number = value.get<double>();
        // Needs a JSON number, which both callers check before. 5.0 passes as 5, while 5.5 differs
        // from its floor of 5 and is refused.
        if (number != std::floor(number)) {
            return Refuse(at, value.dump() + " is not a whole number; allowed: " + allowed);
        }
        // Must come before the cast, since converting a double outside the byte's range is
        // undefined. 255 passes and 256 does not.
        if (number < 0 || number > 0xFF) {
            return Refuse(at, value.dump() + " is out of range; allowed: " + allowed);
        }
        out = static_cast<std::uint8_t>(number);
        return true;
    }

    bool NamedField(const OrderedJson& object, const Spot& path, std::string_view key, Names names,
                    std::uint8_t& out) {
        const Found field = Look(object, path, key);
        const std::string allowed = NamesOrNumber(names);
        if (field.value == nullptr) {
            return Missing(field.at, allowed);
        }
        const OrderedJson& value = *field.value;
        // A name must match exactly, upper and lower case included.
        if (value.is_string()) {
            const auto found = std::find(names.begin(), names.end(), value.get<std::string>());
            if (found == names.end()) {
                return Refuse(field.at,
                              "unknown name " + ShownValue(value) + "; allowed: " + allowed);
            }
            // The tables keep each name at the index of its value, so the distance from the start
            // is the byte to store.
            out = static_cast<std::uint8_t>(found - names.begin());
            return true;
        }
        // Numbers are not limited to those that have a name: a filterMode of 200 is accepted, just
        // as NamedOrNumber would write it.
        if (value.is_number()) {
            return Byte(value, field.at, allowed, out);
        }
        return Refuse(field.at, "expected " + allowed + ", not " + TypeName(value));
    }

    bool Hex(const OrderedJson& value, const Spot& at, std::span<std::uint8_t> bytes) {
        // The size of the span sets how many groups the text must hold: 1 for a BTR byte, 2 for
        // half a dual filter, 4 for a single one.
        const std::string allowed = HexShape(bytes.size());
        if (!value.is_string()) {
            return Refuse(at, "expected " + allowed + ", not " + TypeName(value));
        }
        if (!ReadGroups(value.get_ref<const std::string&>(), bytes)) {
            return Refuse(at, "expected " + allowed + ", not " + ShownValue(value));
        }
        return true;
    }

    bool HexField(const OrderedJson& object, const Spot& path, std::string_view key,
                  std::uint8_t& out) {
        const Found field = Look(object, path, key);
        if (field.value == nullptr) {
            return Missing(field.at, HexShape(1));
        }
        // Views the one byte as a span of length 1, so Hex serves it like the longer fields.
        return Hex(*field.value, field.at, std::span(&out, 1));
    }

    // Needs a filterMode that has already been read soundly. As in FilterJson, each mode other
    // than FILTER_SINGLE counts as dual, so mode 200 also expects an array of two texts.
    bool FilterField(const OrderedJson& object, const Spot& path, std::string_view key,
                     std::uint8_t filterMode, std::array<std::uint8_t, 4>& bytes) {
        const Found field = Look(object, path, key);
        const bool single = filterMode == FILTER_SINGLE;
        const std::string allowed = single ? "one text of " + HexShape(4) : DUAL_SHAPE;
        if (field.value == nullptr) {
            return Missing(field.at, allowed);
        }
        const OrderedJson& value = *field.value;
        // The bound is checked before indexing because a mode given as a number may lie beyond the
        // names; it is then shown as that number.
        const std::string mode = filterMode < FILTER_NAMES.size() ? Quoted(FILTER_NAMES[filterMode])
                                                                  : std::to_string(filterMode);
        const std::span<std::uint8_t> all(bytes);
        if (single) {
            // An array is the shape of the other mode, so the message names the filter mode as the
            // reason. Other wrong types get the general message from Hex.
            if (value.is_array()) {
                return Refuse(field.at,
                              "filter mode " + mode + " takes " + allowed + ", not an array");
            }
            return Hex(value, field.at, all);
        }
        if (value.is_string()) {
            return Refuse(field.at, "filter mode " + mode + " takes " + allowed + ", not one text");
        }
        if (!value.is_array()) {
            return Refuse(field.at, "expected " + allowed + ", not " + TypeName(value));
        }
        // Checked before value[0] and value[1] are touched, because indexing a const array past
        // its end is undefined in the library.
        if (value.size() != 2) {
            return Refuse(field.at, "expected " + allowed + ", not " +
                                        std::to_string(value.size()) + " items");
        }
        // Kept in a variable so that the second text is read even when the first is wrong; each
        // problem then names its own item, such as portA.code[0] and portA.code[1].
        const bool first = Hex(value[0], Item(field.at, 0), all.first(2));
        return Hex(value[1], Item(field.at, 1), all.subspan(2)) && first;
    }

    bool ReceiveAllField(const OrderedJson& object, const Spot& path, std::uint8_t& out) {
        const Found field = Look(object, path, KEY_RECEIVE_ALL);
        const std::string allowed = "true, false or a whole number 0 to 255";
        if (field.value == nullptr) {
            return Missing(field.at, allowed);
        }
        // Stores true as 1 and false as 0, the reverse of ReceiveAllJson; a number goes through
        // Byte and keeps its value.
        if (field.value->is_boolean()) {
            out = field.value->get<bool>() ? 1 : 0;
            return true;
        }
        if (field.value->is_number()) {
            return Byte(*field.value, field.at, allowed, out);
        }
        return Refuse(field.at, "expected " + allowed + ", not " + TypeName(*field.value));
    }

    // Fills port field by field even when some fields fail, so its contents count only when the
    // whole document is sound.
    bool PortField(const OrderedJson& document, std::string_view key, PortSettings& port) {
        const Found field = Look(document, {}, key);
        if (field.value == nullptr) {
            return Missing(field.at, "an object with the fields " + FieldList(PORT_FIELDS));
        }
        const OrderedJson& value = *field.value;
        const Spot& path = field.at;
        bool sound = Object(value, path, PORT_FIELDS);
        // Object has reported the wrong type; without this return the lookups below would work on
        // something that has no fields.
        if (!value.is_object()) {
            return false;
        }
        sound = NamedField(value, path, KEY_BAUD, BAUD_NAMES, port.baudIndex) && sound;
        sound = HexField(value, path, KEY_BTR0, port.bytes.btr0) && sound;
        sound = HexField(value, path, KEY_BTR1, port.bytes.btr1) && sound;
        sound = NamedField(value, path, KEY_FRAME_FORMAT, FRAME_NAMES, port.frameFormat) && sound;
        // The shape of code and mask follows from the filter mode, so only a sound one judges it.
        if (NamedField(value, path, KEY_FILTER_MODE, FILTER_NAMES, port.filterMode)) {
            sound = FilterField(value, path, KEY_CODE, port.filterMode, port.bytes.code) && sound;
            sound = FilterField(value, path, KEY_MASK, port.filterMode, port.bytes.mask) && sound;
        } else {
            // NamedField has already recorded why the mode failed; code and mask stay unread and
            // add no problems of their own.
            sound = false;
        }
        return ReceiveAllField(value, path, port.noFilter) && sound;
    }

    // field.value must not be null; Versions calls this only after finding both fields.
    bool Version(const Found& field, std::array<std::uint8_t, 2>& out) {
        const std::string allowed = "four hex digits, such as \"0102\"";
        const OrderedJson& value = *field.value;
        if (!value.is_string()) {
            return Refuse(field.at, "expected " + allowed + ", not " + TypeName(value));
        }
        const std::string& text = value.get_ref<const std::string&>();
        const bool digits = std::all_of(text.begin(), text.end(),
                                        [](char c) { return HexDigitValue(c) != HEX_NOT_A_DIGIT; });
        // The length test also catches an empty text, for which all_of is true, and keeps the
        // loop's highest index, 3, inside the text. Blanks are not allowed here, unlike in
        // ReadGroups.
        if (text.size() != 4 || !digits) {
            return Refuse(field.at, "expected " + allowed + ", not " + ShownValue(value));
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            // For "0102" the first round joins '0' and '1' into 0x01, the second '0' and '2' into
            // 0x02.
            out[i] = static_cast<std::uint8_t>(HexDigitValue(text[2 * i]) * 16 +
                                               HexDigitValue(text[2 * i + 1]));
        }
        return true;
    }

    bool Versions(const OrderedJson& document, SettingsFile& file) {
        const Found firmware = Look(document, {}, KEY_FIRMWARE_VERSION);
        const Found hardware = Look(document, {}, KEY_HARDWARE_VERSION);
        // The versions are optional as a pair, so a file without either is sound.
        if (firmware.value == nullptr && hardware.value == nullptr) {
            return true;
        }
        // With one of the two present, the problem is placed at the absent one, and the present
        // one is not checked further.
        if (firmware.value == nullptr || hardware.value == nullptr) {
            return Missing(firmware.value == nullptr ? firmware.at : hardware.at,
                           "four hex digits: a read records firmwareVersion and hardwareVersion "
                           "together, so a file holds both or neither");
        }
        file.hasVersions = true;
        // Both versions are read before the results are joined, so a wrong firmware version does
        // not hide a wrong hardware version.
        const bool sound = Version(firmware, file.settings.fwVersion);
        return Version(hardware, file.settings.hwVersion) && sound;
    }

    // Held by reference and only appended to; the caller's list must outlive the reader.
    std::vector<FileProblem>& m_problems;
};

// Which bytes of a port a row of the comparison covers.
struct PortRow {
    std::string_view field;
    // Lambdas without captures convert to plain function pointers, which lets the table below be
    // constexpr.
    bool (*differs)(const PortSettings&, const PortSettings&);
};

// Rows come out in this order. They compare the stored bytes, not the JSON: two ports with equal
// code bytes but different filter modes give a filterMode row and no code row, although their code
// would be written in different shapes.
constexpr PortRow PORT_ROWS[] = {
    {KEY_BAUD,
     [](const PortSettings& l, const PortSettings& r) { return l.baudIndex != r.baudIndex; }},
    {KEY_BTR0,
     [](const PortSettings& l, const PortSettings& r) { return l.bytes.btr0 != r.bytes.btr0; }},
    {KEY_BTR1,
     [](const PortSettings& l, const PortSettings& r) { return l.bytes.btr1 != r.bytes.btr1; }},
    {KEY_FRAME_FORMAT,
     [](const PortSettings& l, const PortSettings& r) { return l.frameFormat != r.frameFormat; }},
    {KEY_FILTER_MODE,
     [](const PortSettings& l, const PortSettings& r) { return l.filterMode != r.filterMode; }},
    {KEY_CODE,
     [](const PortSettings& l, const PortSettings& r) { return l.bytes.code != r.bytes.code; }},
    {KEY_MASK,
     [](const PortSettings& l, const PortSettings& r) { return l.bytes.mask != r.bytes.mask; }},
    {KEY_RECEIVE_ALL,
     [](const PortSettings& l, const PortSettings& r) { return l.noFilter != r.noFilter; }},
};

}  // namespace

// On success problems is empty; on failure it holds at least one entry. Problems of size and JSON
// text come alone, while those Reader finds are gathered and listed together.
std::optional<SettingsFile> ParseSettingsFile(std::string_view text,
                                              std::vector<FileProblem>& problems) {
    problems.clear();
    // Tested first, so an oversized text is neither scanned nor parsed.
    if (text.size() > SETTINGS_FILE_MAX_BYTES) {
        problems.push_back({"the file", SETTINGS_FILE_TOO_LARGE});
        return std::nullopt;
    }
    // Must run before the parse: it refuses repeated keys and bounds the nesting and the number of
    // fields, which the ordered parse below does not do itself.
    if (std::optional<FileProblem> found = ScanJsonText(text)) {
        problems.push_back(std::move(*found));
        return std::nullopt;
    }
    // Well-formed now, so the parser cannot fail.
    const OrderedJson document = OrderedJson::parse(text.begin(), text.end());

    SettingsFile file;
    if (!Reader(problems).Document(document, file)) {
        // Reader records problems in the order of its checks, for instance an unknown last field
        // before a wrong first one, so they are put into the file's order here.
        SortInFileOrder(problems);
        return std::nullopt;
    }
    return file;
}

// Gives just the first problem in the order of the file. The list cannot be empty when no file is
// returned, so front() has an element. problem may be null, and it is left untouched on success.
std::optional<SettingsFile> ParseSettingsFile(std::string_view text, FileProblem* problem) {
    std::vector<FileProblem> problems;
    std::optional<SettingsFile> file = ParseSettingsFile(text, problems);
    if (!file && problem != nullptr) {
        *problem = problems.front();
    }
    return file;
}

// Indents by two blanks and ends the last line with a newline.
std::string FormatSettingsFile(const GatewaySettings& settings, bool withVersions) {
    return SettingsToJson(settings, withVersions).dump(2) + "\n";
}

nlohmann::ordered_json SettingsToJson(const GatewaySettings& settings, bool withVersions) {
    OrderedJson json = OrderedJson::object();
    json[KEY_FORMAT] = FORMAT_NAME;
    json[KEY_FORMAT_VERSION] = FORMAT_VERSION;
    json[KEY_DIRECTION] = NamedOrNumber(settings.direction, DIRECTION_NAMES);
    json[KEY_PORT_A] = PortJson(settings.portA);
    json[KEY_PORT_B] = PortJson(settings.portB);
    // Both versions are written or neither, the rule Versions enforces on reading.
    if (withVersions) {
        json[KEY_FIRMWARE_VERSION] = VersionText(settings.fwVersion);
        json[KEY_HARDWARE_VERSION] = VersionText(settings.hwVersion);
    }
    return json;
}

// Rows hold the path and both values as JSON, direction first, then portA and portB. The firmware
// and hardware versions are not compared, so settings that differ only there give no rows.
std::vector<FieldDifference> CompareSettings(const GatewaySettings& left,
                                             const GatewaySettings& right) {
    std::vector<FieldDifference> rows;
    if (left.direction != right.direction) {
        rows.push_back({std::string(KEY_DIRECTION), NamedOrNumber(left.direction, DIRECTION_NAMES),
                        NamedOrNumber(right.direction, DIRECTION_NAMES)});
    }
    const std::pair<std::string_view, std::pair<const PortSettings*, const PortSettings*>> ports[] =
        {{KEY_PORT_A, {&left.portA, &right.portA}}, {KEY_PORT_B, {&left.portB, &right.portB}}};
    for (const auto& [key, pair] : ports) {
        // Each side is converted once per port, and the rows that differ pick their values from
        // it.
        const OrderedJson leftJson = PortJson(*pair.first);
        const OrderedJson rightJson = PortJson(*pair.second);
        for (const PortRow& row : PORT_ROWS) {
            if (row.differs(*pair.first, *pair.second)) {
                rows.push_back(
                    {FieldPath(key, row.field), leftJson.at(row.field), rightJson.at(row.field)});
            }
        }
    }
    return rows;
}

std::vector<FileProblem> BaudMismatches(const GatewaySettings& settings) {
    std::vector<FileProblem> mismatches;
    for (const auto& [name, port] :
         {std::pair{"portA", &settings.portA}, {"portB", &settings.portB}}) {
        // A baud item for which BaudItemTiming has no timing is passed over, as there is nothing
        // to hold the bytes against.
        const std::optional<BitTiming> item = BaudItemTiming(port->baudIndex);
        const BitTiming pair = DecodeBitTiming(port->bytes.btr0, port->bytes.btr1);
        // Compares clocks per bit and not the register bytes, so different BTR pairs with the same
        // count agree.
        if (item && item->ClocksPerBit() != pair.ClocksPerBit()) {
            // The text takes 15 characters and a NUL, well within the buffer.
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, "BTR0 %02X BTR1 %02X", port->bytes.btr0,
                          port->bytes.btr1);
            // Indexing BAUD_NAMES without a bound check relies on BaudItemTiming giving a timing
            // only for indexes within the list.
            mismatches.push_back({name, "baud " + std::string(BAUD_NAMES[port->baudIndex]) +
                                            ", but " + bytes + " give " +
                                            DecimalText(pair.BitRate() / 1000) + " kbit/s"});
        }
    }
    return mismatches;
}

}  // namespace oskaren::line
