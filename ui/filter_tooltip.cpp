/*
 * Tells in words which CAN frames a port's code and mask fields let through, as one tooltip shared
 * by its six edits. A change in any of the nine controls runs Update, which gathers their state
 * and passes it to Text. Text has BytesOf turn the current mode's texts into bytes, FilterPatterns
 * turn those into patterns, and What word each pattern. When BytesOf gives nothing, UnreadableText
 * picks the reason shown instead.
 */
#include "ui/filter_tooltip.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <optional>
#include <vector>

#include "link/protocol.h"
#include "model/acceptance_filter.h"
#include "model/hex_text.h"
#include "res/texts.h"

namespace oskaren {
namespace {

// The groups of each code and mask text: four for a single filter, two in each of the two texts
// of a dual one.
constexpr std::size_t SINGLE_GROUPS = 4;
constexpr std::size_t DUAL_GROUPS = 2;

// Code and mask bytes as a write would convert the mode's texts; nothing when it would refuse one.
std::optional<FilterBytes> BytesOf(const FilterFieldTexts& texts, CanFilterMode mode) {
    // The position runs on from one part to the next, so for a dual filter the first text fills
    // bytes 0 and 1 and the second bytes 2 and 3. It is not checked against the array, so the
    // groups of all parts together must not exceed four.
    const auto read = [](const std::vector<std::string>& parts, std::size_t groups,
                         std::array<std::uint8_t, 4>& into) {
        std::size_t at = 0;
        for (const std::string& part : parts) {
            const std::optional<std::vector<std::uint8_t>> bytes = FilterTextBytes(part, groups);
            if (!bytes) {
                return false;
            }
            for (const std::uint8_t b : *bytes) {
                into[at++] = b;
            }
        }
        return true;
    };
    FilterBytes bytes;
    const bool single = mode == CanFilterMode::Single;
    // Only the texts of the chosen mode count; a bad text left in the other mode's fields does not
    // spoil the tip.
    const bool ok = single ? read({texts.code}, SINGLE_GROUPS, bytes.code) &&
                                 read({texts.mask}, SINGLE_GROUPS, bytes.mask)
                           : read({texts.code1, texts.code2}, DUAL_GROUPS, bytes.code) &&
                                 read({texts.mask1, texts.mask2}, DUAL_GROUPS, bytes.mask);
    if (!ok) {
        return std::nullopt;
    }
    return bytes;
}

// Why a write would refuse the mode's texts: a text of another number of groups than its field
// takes, else a group that is no hex byte.
const char* UnreadableText(const FilterFieldTexts& texts, CanFilterMode mode) {
    // Meant for texts BytesOf has already refused: with every count right, the answer is that a
    // group is unreadable, without looking at the groups again.
    if (mode == CanFilterMode::Single) {
        const bool counted =
            GroupCount(texts.code) == SINGLE_GROUPS && GroupCount(texts.mask) == SINGLE_GROUPS;
        return counted ? res::FILTER_TIP_UNREADABLE : res::FILTER_TIP_GROUPS_SINGLE;
    }
    for (const std::string* text : {&texts.code1, &texts.code2, &texts.mask1, &texts.mask2}) {
        if (GroupCount(*text) != DUAL_GROUPS) {
            return res::FILTER_TIP_GROUPS_DUAL;
        }
    }
    return res::FILTER_TIP_UNREADABLE;
}

std::string What(const FilterPattern& shown, CanFrameFormat format) {
    // A filter of remote frames only compares no data byte.
    const FilterPattern pattern = EffectivePattern(shown);
    std::string what;
    // Ids start at 0, so there is one more than the highest: 2048 for standard frames, which end
    // at 0x7FF. Widening before the addition keeps the sum from wrapping.
    if (IdCount(pattern.id, format) == std::uint64_t{HighestId(format)} + 1) {
        what = res::Tr(res::FILTER_TIP_ALL_IDS);
    } else {
        const std::optional<IdRange> range = IdRangeOf(pattern.id, format);
        what = res::FillIn(
            res::Tr(res::FILTER_TIP_IDS),
            {{"ids", range ? IdRangeText(*range, format) : MaskedIdText(pattern.id, format)},
             {"count", std::to_string(IdCount(pattern.id, format))}});
    }
    // A care of 0 means the filter does not compare this bit, so neither kind of frame is singled
    // out and nothing is added.
    if (pattern.rtr.care != 0) {
        what += res::Tr(pattern.rtr.value != 0 ? res::FILTER_TIP_REMOTE_FRAMES_ONLY
                                               : res::FILTER_TIP_DATA_FRAMES_ONLY);
    }
    for (std::size_t i = 0; i < pattern.data.size(); ++i) {
        if (pattern.data[i].care != 0) {
            what += res::FillIn(
                res::Tr(res::FILTER_TIP_DATA_BYTE),
                {{"n", std::to_string(i + 1)}, {"bits", MaskedByteText(pattern.data[i])}});
        }
    }
    return what;
}

}  // namespace

// The code field is the Qt parent and deletes this object, which must therefore be created with
// new.
FilterToolTip::FilterToolTip(const Fields& fields) : QObject(fields.code), m_fields(fields) {
    for (QLineEdit* edit : {m_fields.code, m_fields.mask, m_fields.code1, m_fields.code2,
                            m_fields.mask1, m_fields.mask2}) {
        // textChanged also fires when the program sets a text, so values filled in by a read or by
        // the defaults reach the tip too.
        connect(edit, &QLineEdit::textChanged, this, &FilterToolTip::Update);
    }
    for (QComboBox* list : {m_fields.frameFormat, m_fields.filterMode}) {
        connect(list, &QComboBox::currentIndexChanged, this, &FilterToolTip::Update);
    }
    // Toggled also when the window ticks the box itself, as a new frame format does.
    connect(m_fields.receiveAll, &QAbstractButton::toggled, this, &FilterToolTip::Update);
    // The signals report changes only; without this call the tip would stay empty until the first
    // one.
    Update();
}

// The line about the ticked box goes ahead of each outcome and replaces none, so the tip still
// describes code and mask.
QString FilterToolTip::Text(const FilterFieldTexts& texts, int frameFormat, int filterMode,
                            bool receiveAll) {
    // The box decides before code and mask: ticked, the gateway takes every frame.
    const std::string first = receiveAll ? res::FillIn(res::Tr(res::FILTER_TIP_RECEIVE_ALL),
                                                       {{"box", res::Tr(res::kNoFilterLabel)}}) +
                                               "\n"
                                         : std::string();
    // An index of -1, a list with no selection, ends here too: without a frame format the bytes
    // cannot be split into id and data bits.
    if (frameFormat != FRAME_STANDARD && frameFormat != FRAME_EXTENDED) {
        return QString::fromStdString(first + res::Tr(res::FILTER_TIP_NO_FRAME_FORMAT));
    }
    const CanFrameFormat format =
        frameFormat == FRAME_STANDARD ? CanFrameFormat::Standard : CanFrameFormat::Extended;
    // Any index but FILTER_SINGLE counts as dual, even -1, in step with RefreshFieldSet, which
    // then shows the dual fields.
    const CanFilterMode mode =
        filterMode == FILTER_SINGLE ? CanFilterMode::Single : CanFilterMode::Dual;
    const std::optional<FilterBytes> bytes = BytesOf(texts, mode);
    if (!bytes) {
        return QString::fromStdString(first + res::Tr(UnreadableText(texts, mode)));
    }
    const std::vector<FilterPattern> filters = FilterPatterns(*bytes, mode, format);
    if (mode == CanFilterMode::Single) {
        return QString::fromStdString(first + res::FillIn(res::Tr(res::FILTER_TIP_SINGLE),
                                                          {{"what", What(filters[0], format)}}));
    }
    return QString::fromStdString(
        first + res::FillIn(res::Tr(res::FILTER_TIP_FIRST), {{"what", What(filters[0], format)}}) +
        "\n" + res::FillIn(res::Tr(res::FILTER_TIP_SECOND), {{"what", What(filters[1], format)}}));
}

void FilterToolTip::Update() {
    const FilterFieldTexts texts{
        m_fields.code->text().toStdString(),  m_fields.mask->text().toStdString(),
        m_fields.code1->text().toStdString(), m_fields.code2->text().toStdString(),
        m_fields.mask1->text().toStdString(), m_fields.mask2->text().toStdString(),
    };
    const QString text =
        Text(texts, m_fields.frameFormat->currentIndex(), m_fields.filterMode->currentIndex(),
             m_fields.receiveAll->isChecked());
    // Hidden edits get the tip as well, so it is in place when a mode change shows them. Setting a
    // tooltip changes no text and so does not call Update again.
    for (QLineEdit* edit : {m_fields.code, m_fields.mask, m_fields.code1, m_fields.code2,
                            m_fields.mask1, m_fields.mask2}) {
        edit->setToolTip(text);
    }
}

}  // namespace oskaren
