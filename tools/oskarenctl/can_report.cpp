#include "tools/oskarenctl/can_report.h"

#include <cmath>
#include <cstdio>

#include "model/hex_text.h"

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
        return "any";
    }
    return rtr.value != 0 ? "remote" : "data";
}

std::string Identifiers(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " identifier" : " identifiers");
}

// "0x120/0x7F0 = 0x120-0x12F (16 identifiers)", or without the range when it is none.
std::string IdsText(const MaskedBits& id, CanFrameFormat format) {
    std::string text = MaskedIdText(id, format);
    if (const std::optional<IdRange> range = IdRangeOf(id, format)) {
        text += " = " + IdRangeText(*range, format);
    }
    return text + " (" + Identifiers(IdCount(id, format)) + ")";
}

nlohmann::ordered_json RangeJson(const IdRange& range, CanFrameFormat format) {
    return {{"first", IdText(range.first, format)}, {"last", IdText(range.last, format)}};
}

nlohmann::ordered_json PatternJson(const MaskedBits& id, CanFrameFormat format) {
    const std::optional<IdRange> range = IdRangeOf(id, format);
    return {{"pattern", MaskedIdText(id, format)},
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
            line += ", data byte " + std::to_string(i + 1) + " " + MaskedByteText(filter.data[i]);
        }
    }
    return line;
}

nlohmann::ordered_json FilterJson(const FilterPattern& filter, CanFrameFormat format) {
    nlohmann::ordered_json entry = PatternJson(filter.id, format);
    entry["rtr"] = RtrName(filter.rtr);
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < filter.data.size(); ++i) {
        if (filter.data[i].care != 0) {
            data.push_back({{"byte", i + 1}, {"pattern", MaskedByteText(filter.data[i])}});
        }
    }
    entry["data"] = data;
    return entry;
}

// The code or mask texts as the window shows them: one for single filter, two for dual.
nlohmann::ordered_json Texts(const std::array<std::uint8_t, 4>& bytes, CanFilterMode mode) {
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

const char* ModeName(CanFilterMode mode) {
    return NameOf(FILTER_MODE_NAMES, mode);
}

const char* FormatName(CanFrameFormat format) {
    return NameOf(FRAME_FORMAT_NAMES, format);
}

Answer BtrAnswer(const BtrRequest& request, const std::vector<BtrCandidate>& candidates) {
    const double wanted = request.samplePoint.value_or(DefaultSamplePoint(request.bitRate));
    Answer answer;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s kbit/s on the 16 MHz controller, sample point %s %%, SJW %d, sampled %s\n",
                  DecimalText(request.bitRate / 1000).c_str(), DecimalText(wanted * 100).c_str(),
                  request.sjw, request.tripleSampling ? "three times" : "once");
    answer.text = line;
    answer.text += "BTR0 BTR1  BRP TSEG1 TSEG2 SJW quanta  sample point    bit rate     error\n";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BtrCandidate& c : candidates) {
        const BitTiming& t = c.timing;
        std::snprintf(line, sizeof line, "%-4s %-4s %4d %5d %5d %3d %6d %11s %% %11s %+8.3f %%\n",
                      Hex2(c.bytes.btr0).c_str(), Hex2(c.bytes.btr1).c_str(), t.brp + 1,
                      t.tseg1 + 1, t.tseg2 + 1, t.sjw, t.QuantaPerBit(),
                      DecimalText(t.SamplePoint() * 100).c_str(), DecimalText(t.BitRate()).c_str(),
                      c.rateError * 100);
        answer.text += line;
        list.push_back({{"btr0", Hex2(c.bytes.btr0)},
                        {"btr1", Hex2(c.bytes.btr1)},
                        {"brp", t.brp + 1},
                        {"tseg1", t.tseg1 + 1},
                        {"tseg2", t.tseg2 + 1},
                        {"sjw", t.sjw},
                        {"quanta", t.QuantaPerBit()},
                        {"samplePoint", Rounded(t.SamplePoint() * 100)},
                        {"bitRate", Rounded(t.BitRate())},
                        {"errorPercent", Rounded(c.rateError * 100)}});
    }
    answer.fields = {{"bitRate", request.bitRate},
                     {"samplePoint", Rounded(wanted * 100)},
                     {"sjw", request.sjw},
                     {"tripleSampling", request.tripleSampling},
                     {"candidates", list}};
    return answer;
}

Answer ExplainAnswer(const FilterSetting& setting) {
    const CanFrameFormat format = setting.format;
    const std::vector<FilterPattern> filters = FilterPatterns(setting.bytes, setting.mode, format);
    Answer answer;
    answer.text = std::string(FormatName(format)) + " frames, " + ModeName(setting.mode) +
                  " filter: code " + Quoted(Texts(setting.bytes.code, setting.mode)) + ", mask " +
                  Quoted(Texts(setting.bytes.mask, setting.mode)) + "\n";
    if (setting.receiveAll) {
        answer.text += std::string("receive-all box ") +
                       (*setting.receiveAll ? "ticked" : "not ticked") + "\n";
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string name = filters.size() == 1 ? "passes" : "filter " + std::to_string(i + 1);
        answer.text += name + ": " + FilterLine(filters[i], format) + "\n";
        list.push_back(FilterJson(filters[i], format));
    }
    answer.fields = {{"frameFormat", FormatName(format)},
                     {"filterMode", ModeName(setting.mode)},
                     {"code", Texts(setting.bytes.code, setting.mode)},
                     {"mask", Texts(setting.bytes.mask, setting.mode)}};
    if (setting.receiveAll) {
        answer.fields["receiveAll"] = *setting.receiveAll;
    }
    answer.fields["filters"] = list;
    const IdUnion both = UnionOf(filters, format);
    nlohmann::ordered_json patterns = nlohmann::ordered_json::array();
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    std::string patternText, rangeText;
    for (const MaskedBits& id : both.patterns) {
        patterns.push_back(MaskedIdText(id, format));
        patternText += (patternText.empty() ? "" : ", ") + MaskedIdText(id, format);
    }
    for (const IdRange& range : both.ranges) {
        ranges.push_back(RangeJson(range, format));
        rangeText += (rangeText.empty() ? "" : ", ") + IdRangeText(range, format);
    }
    if (filters.size() == 2) {
        answer.text += "either: " + patternText + (rangeText.empty() ? "" : " = " + rangeText) +
                       " (" + Identifiers(both.count) + ")\n";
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
        answer.text += "passes the " + Identifiers(made.wanted) + " asked for and " +
                       std::to_string(made.extra) + " others: " +
                       (made.tightest ? "no filter lets fewer others through"
                                      : "the fewest of the splits tried; fewer may be possible") +
                       "\n";
    }
    const Answer explained = ExplainAnswer({made.bytes, mode, format, std::nullopt});
    answer.text += explained.text;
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
