/*
 * Builds the answers of the CAN calculators in two forms, lines of text for people and JSON
 * fields, from results that the model code has worked out. The helpers at the top word a single
 * identifier pattern, data byte or filter in either form, and the answer functions join those
 * pieces. MakeAnswer runs its result through ExplainAnswer and takes over its text and some of its
 * fields, so a change to the explanation shows in both answers. Nothing is printed here, and no
 * state is kept between calls.
 */
#include "tools/oskarenctl/can_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/hex_text.h"
#include "res/texts.h"

namespace oskaren::ctl {
namespace {

std::string Hex2(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// A value rounded to three decimals, as the text shows it.
double Rounded(double value) {
    return std::round(value * 1000) / 1000;
}

const char* RtrName(const MaskedBits& rtr) {
    if (rtr.care == 0) {
        return NameOf(FRAME_KIND_NAMES, FrameKind::Any);
    }
    return NameOf(FRAME_KIND_NAMES, rtr.value != 0 ? FrameKind::Remote : FrameKind::Data);
}

std::string Identifiers(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " identifier" : " identifiers");
}

// "value 0x120, compared bits 0x7FD": a compared bit (1) must equal value's, the others may
// be anything.
std::string LabelledIdText(const MaskedBits& id, CanFrameFormat format) {
    // Compared bits above the format's highest identifier are dropped, so the text shows only bits
    // that an identifier of this format has.
    return "value " + IdText(id.value, format) + ", compared bits " +
           IdText(id.care & HighestId(format), format);
}

// "every identifier (2048 identifiers)", "identifiers 0x120-0x12F (16 identifiers)", or
// "identifiers with value 0x120, compared bits 0x7FD (512 identifiers)" when they are no range.
std::string IdsText(const MaskedBits& id, CanFrameFormat format) {
    const std::uint64_t count = IdCount(id, format);
    if (count == std::uint64_t{HighestId(format)} + 1) {
        return "every identifier (" + Identifiers(count) + ")";
    }
    // Value 0x120 with compared bits 0x7F0 leaves the low four bits free, which gives the range
    // 0x120-0x12F. Free bits higher up can leave gaps, and then the pattern itself is shown.
    const std::optional<IdRange> range = IdRangeOf(id, format);
    const std::string ids = range ? "identifiers " + IdRangeText(*range, format)
                                  : "identifiers with " + LabelledIdText(id, format);
    return ids + " (" + Identifiers(count) + ")";
}

// "0x12" when all eight bits are compared, else "value 0x10, compared bits 0xF0".
std::string DataByteText(const MaskedBits& bits) {
    char value[8], care[8];
    std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned>(bits.value));
    std::snprintf(care, sizeof care, "0x%02X", static_cast<unsigned>(bits.care));
    return bits.care == 0xFF ? "is " + std::string(value)
                             : "has value " + std::string(value) + ", compared bits " + care;
}

nlohmann::ordered_json RangeJson(const IdRange& range, CanFrameFormat format) {
    return {{"first", IdText(range.first, format)}, {"last", IdText(range.last, format)}};
}

nlohmann::ordered_json PatternJson(const MaskedBits& id, CanFrameFormat format) {
    // range is null when the identifiers form no range, so the key is there either way and a
    // reader can test its value.
    const std::optional<IdRange> range = IdRangeOf(id, format);
    // pattern is "value/compared bits".
    return {{"pattern", MaskedIdText(id, format)},
            {"value", IdText(id.value, format)},
            {"comparedBits", IdText(id.care & HighestId(format), format)},
            {"range", range ? RangeJson(*range, format) : nlohmann::ordered_json(nullptr)},
            {"count", IdCount(id, format)}};
}

std::string FilterLine(const FilterPattern& filter, CanFrameFormat format) {
    std::string line = IdsText(filter.id, format);
    if (filter.rtr.care != 0) {
        line += filter.rtr.value != 0 ? ", remote frames only" : ", data frames only";
    }
    for (std::size_t i = 0; i < filter.data.size(); ++i) {
        if (filter.data[i].care != 0) {
            // Bytes count from 0 in the array and from 1 for the reader, as in the --data option:
            // index 0 is shown as data byte 1.
            line += ", data byte " + std::to_string(i + 1) + " " + DataByteText(filter.data[i]);
        }
    }
    return line;
}

nlohmann::ordered_json FilterJson(const FilterPattern& filter, CanFrameFormat format) {
    nlohmann::ordered_json entry = PatternJson(filter.id, format);
    entry["rtr"] = RtrName(filter.rtr);
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < filter.data.size(); ++i) {
        // Bytes that are not compared are left out, so an entry carries its own number; its place
        // in the list does not tell which byte it is. The list stays empty when no byte is
        // compared.
        if (filter.data[i].care != 0) {
            data.push_back({{"byte", i + 1}, {"pattern", MaskedByteText(filter.data[i])}});
        }
    }
    entry["data"] = data;
    return entry;
}

// The code or mask texts as the window shows them: one for single filter, two for dual.
nlohmann::ordered_json Texts(const std::array<std::uint8_t, 4>& bytes, CanFilterMode mode) {
    // A plain string for single, an array of two strings for dual: Quoted tells them apart by
    // this, so the two functions must change together.
    if (mode == CanFilterMode::Single) {
        return SingleFilterText(bytes);
    }
    return {DualFilterText(bytes[0], bytes[1]), DualFilterText(bytes[2], bytes[3])};
}

std::string Quoted(const nlohmann::ordered_json& texts) {
    if (texts.is_string()) {
        return "\"" + texts.get<std::string>() + "\"";
    }
    return "\"" + texts[0].get<std::string>() + "\" \"" + texts[1].get<std::string>() + "\"";
}

}  // namespace

// NameOf falls back to the first name of its table, so a mode missing there would read as
// "single".
const char* ModeName(CanFilterMode mode) {
    return NameOf(FILTER_MODE_NAMES, mode);
}

const char* FormatName(CanFrameFormat format) {
    return NameOf(FRAME_FORMAT_NAMES, format);
}

// The pairs are value, then care. Any leaves the switch for the empty result, and RtrName reads a
// care of 0 back as any frame.
MaskedBits RtrBits(FrameKind kind) {
    switch (kind) {
        case FrameKind::Data:
            return {0, 1};
        case FrameKind::Remote:
            return {1, 1};
        case FrameKind::Any:
            break;
    }
    return {};
}

Answer BtrAnswer(const BtrRequest& request, const std::vector<BtrCandidate>& candidates, bool all) {
    // Sample points are fractions here, while text and JSON give percent: 0.875 goes out as 87.5.
    // Without one in the request, the default for the bit rate is used and shown.
    const double wanted = request.samplePoint.value_or(DefaultSamplePoint(request.bitRate));
    // False for an empty list too. It then switches off the filter in the loop, so when no pair
    // keeps the rules the reader still sees the candidates, with their notes.
    const bool anyConforming = std::any_of(candidates.begin(), candidates.end(),
                                           [](const BtrCandidate& c) { return c.broken.empty(); });
    Answer answer;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s kbit/s on the 16 MHz controller, sample point %s %%, SJW %d, sampled %s\n",
                  DecimalText(request.bitRate / 1000).c_str(), DecimalText(wanted * 100).c_str(),
                  request.sjw, request.tripleSampling ? "three times" : "once");
    answer.text = line;
    answer.text +=
        "BTR0 BTR1  BRP   tq ns quanta TSEG1 TSEG2 SJW  sample point     bit rate     error  "
        "tolerance  notes\n";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::size_t leftOut = 0;
    for (const BtrCandidate& c : candidates) {
        // Pairs that break a rule only on asking, unless no pair keeps them all.
        if (!c.broken.empty() && anyConforming && !all) {
            ++leftOut;
            continue;
        }
        const BitTiming& t = c.timing;
        std::string notes;
        for (const BtrRule rule : c.broken) {
            notes += (notes.empty() ? "breaks: " : "; ") + BrokenRuleText(rule, t);
        }
        // Over the whole tolerance, even exact oscillators would not keep the node in step.
        if (std::abs(c.rateError) > t.OscillatorTolerance()) {
            notes += (notes.empty() ? "" : "; ") + std::string("rate error over the tolerance");
        } else if (!LeavesOscillatorsHalf(c)) {
            notes +=
                (notes.empty() ? "" : "; ") + std::string("rate error over half the tolerance");
        }
        // brp is held as one less than the number shown, so 0 prints as 1; sjw and the quanta go
        // out unchanged. rateError is a fraction: 0.0016 prints as +0.160 %.
        std::snprintf(line, sizeof line,
                      "%-4s %-4s %4d %7s %6d %5d %5d %3d %11s %% %12s %+8.3f %% %8.3f %%  %s",
                      Hex2(c.bytes.btr0).c_str(), Hex2(c.bytes.btr1).c_str(), t.brp + 1,
                      DecimalText(t.QuantumNs()).c_str(), t.QuantaPerBit(), t.PropPhase1Quanta(),
                      t.Phase2Quanta(), t.sjw, DecimalText(t.SamplePoint() * 100).c_str(),
                      DecimalText(t.BitRate()).c_str(), c.rateError * 100,
                      t.OscillatorTolerance() * 100, notes.c_str());
        std::string row = line;
        // Without notes the format ends in two spaces, which are cut here. The newline is added
        // afterwards, as it would hide them from the search.
        row.erase(row.find_last_not_of(' ') + 1);
        answer.text += row + "\n";
        nlohmann::ordered_json breaks = nlohmann::ordered_json::array();
        // Only broken rules are listed. The rate error notes of the text have no entry;
        // errorPercent and tolerancePercent give the figures behind them.
        for (const BtrRule rule : c.broken) {
            breaks.push_back(BrokenRuleText(rule, t));
        }
        list.push_back({{"btr0", Hex2(c.bytes.btr0)},
                        {"btr1", Hex2(c.bytes.btr1)},
                        {"brp", t.brp + 1},
                        {"quantumNs", Rounded(t.QuantumNs())},
                        {"tseg1", t.PropPhase1Quanta()},
                        {"tseg2", t.Phase2Quanta()},
                        {"sjw", t.sjw},
                        {"quanta", t.QuantaPerBit()},
                        {"samplePoint", Rounded(t.SamplePoint() * 100)},
                        {"bitRate", Rounded(t.BitRate())},
                        {"errorPercent", Rounded(c.rateError * 100)},
                        {"tolerancePercent", Rounded(t.OscillatorTolerance() * 100)},
                        {"conforming", c.broken.empty()},
                        {"breaks", breaks}});
    }
    if (!anyConforming) {
        answer.text +=
            "no pair keeps every bit-timing rule: TSEG2 of 2 quanta or more, 8 to 25 "
            "quanta per bit, SJW no longer than TSEG1 or TSEG2\n";
    }
    // Pairs are left out only when some pair conforms, so this line and the one above do not
    // appear together.
    if (leftOut > 0) {
        answer.text += std::to_string(leftOut) +
                       (leftOut == 1 ? " pair that breaks" : " pairs that break") +
                       " a bit-timing rule left out; --all lists them\n";
    }
    answer.text +=
        "TSEG1: the propagation and phase 1 segments, TSEG2: phase 2, in quanta\n"
        "tolerance: the oscillator deviation each node may have (ISO 11898-1); the rate error "
        "takes from it\n";
    // The requested rate goes out as given, in bit/s and not rounded, while the heading shows
    // kbit/s. list holds the rows that were shown, and leftOut says how many are missing from it.
    answer.fields = {{"bitRate", request.bitRate}, {"samplePoint", Rounded(wanted * 100)},
                     {"sjw", request.sjw},         {"tripleSampling", request.tripleSampling},
                     {"candidates", list},         {"leftOut", leftOut}};
    return answer;
}

// Broken rules do not stop the decoding: they are reported beside the same figures that a
// conforming pair gets.
Answer BtrDecodeAnswer(const BtrBytes& bytes) {
    const BitTiming t = DecodeBitTiming(bytes.btr0, bytes.btr1);
    const std::vector<BtrRule> broken = BrokenRules(t);
    std::string conformance = "yes";
    nlohmann::ordered_json breaks = nlohmann::ordered_json::array();
    for (const BtrRule rule : broken) {
        // breaks is still empty at the first rule, which turns "yes" into "no: A"; the second
        // makes "no: A; B". The push must stay after this line, or the first rule would be
        // appended to "yes".
        conformance = (breaks.empty() ? "no: " : conformance + "; ") + BrokenRuleText(rule, t);
        breaks.push_back(BrokenRuleText(rule, t));
    }
    const std::optional<int> preset = PresetItem(t);
    const std::optional<int> sameRate = SameRateItem(t);
    std::string presetText = "none";
    // A preset match wins; an item that merely has the same rate is named only without one. Both
    // are used as indexes unchecked, so they must be items of the list.
    if (preset) {
        presetText = std::string(res::kBaudListItems[static_cast<std::size_t>(*preset)]);
    } else if (sameRate) {
        presetText = "none; the rate of " +
                     std::string(res::kBaudListItems[static_cast<std::size_t>(*sameRate)]);
    }
    char text[600];
    // The leading 1 is the synchronisation quantum. With TSEG1 13 and TSEG2 2 a bit has 1 + 13 + 2
    // = 16 quanta; at 125 ns each that is 2000 ns, or 500 kbit/s, sampled after 14 of 16 quanta,
    // at 87.5 %.
    std::snprintf(
        text, sizeof text,
        "BTR0 %s BTR1 %s on the 16 MHz controller\n"
        "bit rate      %s kbit/s\n"
        "sample point  %s %%\n"
        "SJW           %d %s\n"
        "sampling      %s\n"
        "time quantum  %s ns, %d per bit: 1 + TSEG1 %d + TSEG2 %d\n"
        "tolerance     %.3f %% oscillator deviation per node (ISO 11898-1)\n"
        "conforming    %s\n"
        "preset        %s\n",
        Hex2(bytes.btr0).c_str(), Hex2(bytes.btr1).c_str(), DecimalText(t.BitRate() / 1000).c_str(),
        DecimalText(t.SamplePoint() * 100).c_str(), t.sjw, t.sjw == 1 ? "quantum" : "quanta",
        t.tripleSampling ? "three times per bit" : "once per bit",
        DecimalText(t.QuantumNs()).c_str(), t.QuantaPerBit(), t.PropPhase1Quanta(),
        t.Phase2Quanta(), t.OscillatorTolerance() * 100, conformance.c_str(), presetText.c_str());
    Answer answer;
    answer.text = text;
    // Both keys stay in the JSON, null for no item. Unlike the text, sameRateAs does not depend on
    // whether there is a preset.
    const auto itemOrNull = [](const std::optional<int>& item) {
        return item ? nlohmann::ordered_json(res::kBaudListItems[static_cast<std::size_t>(*item)])
                    : nlohmann::ordered_json(nullptr);
    };
    answer.fields = {{"btr0", Hex2(bytes.btr0)},
                     {"btr1", Hex2(bytes.btr1)},
                     {"bitRate", Rounded(t.BitRate())},
                     {"samplePoint", Rounded(t.SamplePoint() * 100)},
                     {"sjw", t.sjw},
                     {"tripleSampling", t.tripleSampling},
                     {"brp", t.brp + 1},
                     {"quantumNs", Rounded(t.QuantumNs())},
                     {"quanta", t.QuantaPerBit()},
                     {"tseg1", t.PropPhase1Quanta()},
                     {"tseg2", t.Phase2Quanta()},
                     {"tolerancePercent", Rounded(t.OscillatorTolerance() * 100)},
                     {"conforming", broken.empty()},
                     {"breaks", breaks},
                     {"preset", itemOrNull(preset)},
                     {"sameRateAs", itemOrNull(sameRate)}};
    return answer;
}

Answer ExplainAnswer(const FilterSetting& setting) {
    const CanFrameFormat format = setting.format;
    std::vector<FilterPattern> filters = FilterPatterns(setting.bytes, setting.mode, format);
    // The patterns are replaced before anything is worded, so that text, fields and union below
    // describe the same effective filters.
    for (FilterPattern& filter : filters) {
        filter = EffectivePattern(filter);
    }
    Answer answer;
    answer.text = std::string(FormatName(format)) + " frames, " + ModeName(setting.mode) +
                  " filter: code " + Quoted(Texts(setting.bytes.code, setting.mode)) + ", mask " +
                  Quoted(Texts(setting.bytes.mask, setting.mode)) + "\n";
    // The box decides first: ticked, the gateway takes every frame whatever code and mask say.
    const bool receiveAll = setting.receiveAll.value_or(false);
    // The box has three cases: ticked, cleared and not known. When it is not known, neither this
    // line nor the receiveAll field appears, and code and mask are taken to apply.
    if (setting.receiveAll) {
        answer.text += receiveAll
                           ? "receive-all box ticked: the gateway passes every frame; code and "
                             "mask apply only once the box is cleared, and would pass:\n"
                           : "receive-all box cleared: the gateway passes what code and mask "
                             "pass\n";
    }
    const std::string indent = receiveAll ? "  " : "";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string name = filters.size() == 1 ? "passes" : "filter " + std::to_string(i + 1);
        answer.text += indent + name + ": " + FilterLine(filters[i], format) + "\n";
        list.push_back(FilterJson(filters[i], format));
    }
    answer.fields = {{"frameFormat", FormatName(format)},
                     {"filterMode", ModeName(setting.mode)},
                     {"code", Texts(setting.bytes.code, setting.mode)},
                     {"mask", Texts(setting.bytes.mask, setting.mode)}};
    if (setting.receiveAll) {
        answer.fields["receiveAll"] = *setting.receiveAll;
    }
    answer.fields["codeAndMaskApply"] = !receiveAll;
    answer.fields["filters"] = list;
    const IdUnion both = UnionOf(filters, format);
    nlohmann::ordered_json patterns = nlohmann::ordered_json::array();
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    std::string patternText, rangeText;
    for (const MaskedBits& id : both.patterns) {
        patterns.push_back(MaskedIdText(id, format));
        patternText += (patternText.empty() ? "" : "; ") + LabelledIdText(id, format);
    }
    for (const IdRange& range : both.ranges) {
        ranges.push_back(RangeJson(range, format));
        rangeText += (rangeText.empty() ? "" : ", ") + IdRangeText(range, format);
    }
    // Only the text needs two filters for this line; the union field below is written for one as
    // well. Patterns stand in when the union has no ranges. The count is the union's own, as
    // adding up the filters would count shared identifiers twice.
    if (filters.size() == 2) {
        answer.text += indent + "either: identifiers " +
                       (rangeText.empty() ? "with " + patternText : rangeText) + " (" +
                       Identifiers(both.count) + ")\n";
    }
    answer.fields["union"] = {{"patterns", patterns}, {"ranges", ranges}, {"count", both.count}};
    return answer;
}

Answer MakeAnswer(const MadeFilter& made, CanFilterMode mode, CanFrameFormat format) {
    Answer answer;
    const nlohmann::ordered_json code = Texts(made.bytes.code, mode);
    const nlohmann::ordered_json mask = Texts(made.bytes.mask, mode);
    answer.text = "code: " + Quoted(code) + "\nmask: " + Quoted(mask) + "\n";
    if (made.extra == 0) {
        answer.text += "passes exactly the " + Identifiers(made.wanted) + " asked for\n";
    } else {
        // Said only because the search proved it.
        answer.text += "passes the " + Identifiers(made.wanted) + " asked for and " +
                       std::to_string(made.extra) + " others" +
                       (made.tightest ? ": no filter lets fewer others through" : "") + "\n";
    }
    // With no receive-all value the explanation has no line about the box and words code and mask
    // as applying.
    const Answer explained = ExplainAnswer({made.bytes, mode, format, std::nullopt});
    answer.text += explained.text;
    // explained is const, and reading a missing key of a const JSON object with [] is undefined,
    // so ExplainAnswer must go on setting filters and union.
    answer.fields = {{"frameFormat", FormatName(format)},
                     {"filterMode", ModeName(mode)},
                     {"code", code},
                     {"mask", mask},
                     {"wanted", made.wanted},
                     {"extra", made.extra},
                     {"exact", made.extra == 0},
                     {"tightest", made.tightest},
                     {"filters", explained.fields["filters"]},
                     {"union", explained.fields["union"]}};
    return answer;
}

}  // namespace oskaren::ctl
