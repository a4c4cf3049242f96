// Arbitrary texts through the conversion of a write. Input: two bytes for the filter modes of
// ports A and B (signed, so negative and large modes occur: -1 is a list with no selection),
// then the sixteen texts in binding order separated by '\n'; missing texts are empty.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/hex_text.h"
#include "tests/model/fuzz_check.h"
#include "tests/model/recording_hooks.h"

namespace oskaren {
namespace {

constexpr std::uint8_t kCanary = 0xA5;
constexpr std::uint8_t kPrevious = 0x5A;
constexpr std::size_t kGuard = 16;

std::string ConfigForm::*const kTexts[] = {
    &ConfigForm::m_btr0A,  &ConfigForm::m_btr1A,  &ConfigForm::m_btr0B,  &ConfigForm::m_btr1B,
    &ConfigForm::m_codeA,  &ConfigForm::m_code1A, &ConfigForm::m_code2A, &ConfigForm::m_codeB,
    &ConfigForm::m_code1B, &ConfigForm::m_code2B, &ConfigForm::m_maskA,  &ConfigForm::m_mask1A,
    &ConfigForm::m_mask2A, &ConfigForm::m_maskB,  &ConfigForm::m_mask1B, &ConfigForm::m_mask2B,
};

// One field's worth of bytes with canaries on both sides; the scan gets only its own part.
void ScanGuarded(std::string_view text, std::size_t first, std::size_t limit) {
    std::array<std::uint8_t, kGuard + 4 + kGuard> buffer;
    buffer.fill(kCanary);
    std::uint8_t* field = buffer.data() + kGuard;
    std::memset(field, kPrevious, 4);

    RecordingHooks hooks;
    const int rejected = ScanByteGroups(text, nullptr, std::span(field + first, limit), hooks);
    Require(rejected == hooks.formatErrors, "one message per rejected byte");
    Require(std::all_of(hooks.fields.begin(), hooks.fields.end(),
                        [](FormText f) { return f == nullptr; }),
            "messages name the field they were given");
    Require(rejected >= 0 && static_cast<std::size_t>(rejected) <= limit, "rejected within limit");
    Require(hooks.pulls == 0, "scanning does not pull");
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool own = i >= kGuard + first && i < kGuard + first + limit;
        if (i < kGuard || i >= kGuard + 4) {
            Require(buffer[i] == kCanary, "canary around the field intact");
        } else if (!own) {
            Require(buffer[i] == kPrevious, "rest of the field untouched");
        }
    }

    // Exactly sized on the heap, so that the address checker sees any step past the end.
    std::vector<std::uint8_t> exact(limit, kPrevious);
    RecordingHooks again;
    Require(ScanByteGroups(text, nullptr, std::span(exact), again) == rejected,
            "scan is deterministic");
    Require(std::memcmp(exact.data(), field + first, limit) == 0, "same bytes in any buffer");
}

// The shape of a code or mask text, told another way: words between ASCII blanks.
void ShapeAgreesWithWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : std::string(text) + ' ') {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    const bool shortWords =
        std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.size() <= 2; });
    for (const std::size_t groups : {2u, 4u}) {
        Require(HasGroupShape(text, groups) == (shortWords && words.size() == groups),
                "group shape is that many words of one or two characters");
    }
    Require(HasBtrShape(text) == (text.size() == 1 || text.size() == 2), "BTR shape");
}

// How many messages a text read for a field of that many bytes (0: a BTR text) must get: one
// for a wrong shape, else one per rejected byte.
int ExpectedMessages(std::string_view text, std::size_t groups) {
    RecordingHooks scratch;
    if (groups == 0) {
        if (!HasBtrShape(text)) {
            return 1;
        }
        return text.size() == 1
                   ? (ParseHexByte('0', text[0], nullptr, WHOLE_TEXT, scratch) > 255)
                   : (ParseHexByte(text[0], text[1], nullptr, WHOLE_TEXT, scratch) > 255);
    }
    if (!HasGroupShape(text, groups)) {
        return 1;
    }
    std::array<std::uint8_t, 4> bytes{};
    return ScanByteGroups(text, nullptr, std::span(bytes).first(groups), scratch);
}

struct ReadText {
    FormText field;
    std::size_t groups;  // 0: a BTR text
};

// The texts a write reads, in conversion order, for the form's filter modes.
std::vector<ReadText> TextsRead(const ConfigForm& form) {
    std::vector<ReadText> read = {{&ConfigForm::m_btr0A, 0},
                                  {&ConfigForm::m_btr1A, 0},
                                  {&ConfigForm::m_btr0B, 0},
                                  {&ConfigForm::m_btr1B, 0}};
    const auto add = [&read](int mode, FormText single, FormText dual1, FormText dual2) {
        if (mode == FILTER_SINGLE) {
            read.push_back({single, 4});
        } else {
            read.push_back({dual1, 2});
            read.push_back({dual2, 2});
        }
    };
    add(form.m_filterModeA, &ConfigForm::m_codeA, &ConfigForm::m_code1A, &ConfigForm::m_code2A);
    add(form.m_filterModeB, &ConfigForm::m_codeB, &ConfigForm::m_code1B, &ConfigForm::m_code2B);
    add(form.m_filterModeA, &ConfigForm::m_maskA, &ConfigForm::m_mask1A, &ConfigForm::m_mask2A);
    add(form.m_filterModeB, &ConfigForm::m_maskB, &ConfigForm::m_mask1B, &ConfigForm::m_mask2B);
    return read;
}

void FillByteArea(ConfigForm& form, std::uint8_t value) {
    for (PortBytes* p : {&form.m_portBytesA, &form.m_portBytesB}) {
        p->btr0 = p->btr1 = value;
        p->code.fill(value);
        p->mask.fill(value);
    }
}

bool SameBoundValues(const ConfigForm& a, const ConfigForm& b) {
    for (auto text : kTexts) {
        if (a.*text != b.*text) {
            return false;
        }
    }
    return a.m_filterModeA == b.m_filterModeA && a.m_filterModeB == b.m_filterModeB &&
           a.m_fwVersion == b.m_fwVersion && a.m_direction == b.m_direction;
}

// Each step may change only its own bytes, and never a text.
void StepsStayInTheirFields(const ConfigForm& start) {
    ConfigForm form = start;
    RecordingHooks hooks;

    PortBytes a = form.m_portBytesA, b = form.m_portBytesB;
    int rejected = ConvertBtrTexts(form, hooks);
    a.btr0 = form.m_portBytesA.btr0;
    a.btr1 = form.m_portBytesA.btr1;
    b.btr0 = form.m_portBytesB.btr0;
    b.btr1 = form.m_portBytesB.btr1;
    Require(form.m_portBytesA == a && form.m_portBytesB == b, "BTR step writes only BTR bytes");

    rejected += ConvertCodeTexts(form, hooks);
    a.code = form.m_portBytesA.code;
    b.code = form.m_portBytesB.code;
    Require(form.m_portBytesA == a && form.m_portBytesB == b, "code step writes only codes");

    rejected += ConvertMaskTexts(form, hooks);
    a.mask = form.m_portBytesA.mask;
    b.mask = form.m_portBytesB.mask;
    Require(form.m_portBytesA == a && form.m_portBytesB == b, "mask step writes only masks");

    Require(hooks.pulls == 3, "each step pulls once");
    Require(rejected == hooks.formatErrors, "one message per fault");
    Require(SameBoundValues(form, start), "conversion never rewrites a text");

    // One message for a text of the wrong shape, one per rejected byte of a text of the right
    // one, each naming its text, in conversion order.
    std::vector<FormText> expectedFields;
    for (const ReadText& read : TextsRead(start)) {
        const int messages = ExpectedMessages(start.*read.field, read.groups);
        expectedFields.insert(expectedFields.end(), static_cast<std::size_t>(messages), read.field);
    }
    Require(hooks.fields == expectedFields, "messages by shape, in conversion order");

    // The whole write: refused exactly when there was a message, and then without a trace.
    ConfigForm writer = start;
    RecordingHooks writeHooks;
    const WriteBlock write = BuildWriteBlock(writer, writeHooks);
    std::vector<FormIndex> unselected;
    for (const FormIndex list : {&ConfigForm::m_filterModeA, &ConfigForm::m_filterModeB}) {
        if (start.*list < 0) {
            unselected.push_back(list);
        }
    }
    Require(writeHooks.lists == unselected, "each list with no selection is named");
    Require(write.messages == rejected + static_cast<int>(unselected.size()),
            "write counts the same messages");
    Require(writeHooks.fields == expectedFields && writeHooks.pulls == 3, "same messages");
    Require(write.block.has_value() == (write.messages == 0), "block only without a message");
    if (write.block) {
        Require(
            writer.m_portBytesA == form.m_portBytesA && writer.m_portBytesB == form.m_portBytesB,
            "write converts like its steps");
        Require(*write.block == PackParamBlock(writer.ToSettings()), "block packs the form");
    } else {
        Require(
            writer.m_portBytesA == start.m_portBytesA && writer.m_portBytesB == start.m_portBytesB,
            "refused write leaves the byte area");
    }
}

// The texts of the mode a port is not in are never read.
void UnreadTextsDoNotMatter(const ConfigForm& start) {
    ConfigForm form = start;
    const auto spoil = [](int mode, std::string& single, std::string& dual1, std::string& dual2) {
        if (mode == FILTER_SINGLE) {
            dual1 = dual2 = "ZZ ZZ";
        } else {
            single = "ZZ ZZ ZZ ZZ";
        }
    };
    spoil(form.m_filterModeA, form.m_codeA, form.m_code1A, form.m_code2A);
    spoil(form.m_filterModeA, form.m_maskA, form.m_mask1A, form.m_mask2A);
    spoil(form.m_filterModeB, form.m_codeB, form.m_code1B, form.m_code2B);
    spoil(form.m_filterModeB, form.m_maskB, form.m_mask1B, form.m_mask2B);

    ConfigForm original = start;
    RecordingHooks hooks, spoiledHooks;
    const WriteBlock a = BuildWriteBlock(original, hooks);
    const WriteBlock b = BuildWriteBlock(form, spoiledHooks);
    Require(a.messages == b.messages && a.block == b.block, "other mode's texts unread");
    Require(original.m_portBytesA == form.m_portBytesA, "same bytes");
}

}  // namespace
}  // namespace oskaren

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace oskaren;
    if (size < 2) {
        return 0;
    }
    ConfigForm form;
    form.m_filterModeA = static_cast<std::int8_t>(data[0]);
    form.m_filterModeB = static_cast<std::int8_t>(data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t start = 0;
    for (auto text : kTexts) {
        if (start > rest.size()) {
            form.*text = "";
            continue;
        }
        const std::size_t end = std::min(rest.find('\n', start), rest.size());
        form.*text = std::string(rest.substr(start, end - start));
        start = end + 1;
    }

    // Code and mask texts: single-filter texts fill 4 bytes from 0, dual texts 2 from 0 or 2.
    for (std::size_t i = 4; i < std::size(kTexts); ++i) {
        const std::size_t role = (i - 4) % 3;
        ScanGuarded(form.*kTexts[i], role == 2 ? 2 : 0, role == 0 ? 4 : 2);
        ShapeAgreesWithWords(form.*kTexts[i]);
    }

    FillByteArea(form, kPrevious);
    StepsStayInTheirFields(form);
    UnreadTextsDoNotMatter(form);
    return 0;
}
