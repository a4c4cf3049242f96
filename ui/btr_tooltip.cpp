/*
 * Explains the bit timing typed into two register fields as a tooltip shown on both. Each change
 * of a field or of the baud list rebuilds the text from scratch: the decoded timing first, then
 * remarks on the selected and matching list items and on broken rules.
 */
#include "ui/btr_tooltip.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

#include "model/bit_timing.h"
#include "res/texts.h"

namespace oskaren {
namespace {

std::string RuleText(BtrRule rule, const BitTiming& timing) {
    switch (rule) {
        case BtrRule::Phase2AtLeastTwoQuanta:
            return res::Tr(res::BTR_TIP_RULE_PHASE2);
        case BtrRule::AtLeastEightQuanta:
            return res::Tr(res::BTR_TIP_RULE_QUANTA);
        case BtrRule::SjwWithinSegments:
            break;
    }
    // The width can exceed either segment, so the text names the one at fault; if it exceeds both,
    // the first is named.
    return res::Tr(timing.sjw > timing.PropPhase1Quanta() ? res::BTR_TIP_RULE_SJW_TSEG1
                                                          : res::BTR_TIP_RULE_SJW_TSEG2);
}

}  // namespace

// btr0 becomes the parent and deletes this object with itself; btr1 and baudList are only borrowed
// and must exist whenever Update runs.
BtrToolTip::BtrToolTip(QLineEdit* btr0, QLineEdit* btr1, QComboBox* baudList)
    : QObject(btr0), m_btr0(btr0), m_btr1(btr1), m_baudList(baudList) {
    connect(m_btr0, &QLineEdit::textChanged, this, &BtrToolTip::Update);
    connect(m_btr1, &QLineEdit::textChanged, this, &BtrToolTip::Update);
    connect(m_baudList, &QComboBox::currentIndexChanged, this, &BtrToolTip::Update);
    // The signals report changes only, so the initial contents need a call of their own.
    Update();
}

QString BtrToolTip::Text(const std::string& btr0, const std::string& btr1, int baudIndex) {
    const std::optional<BitTiming> timing = DecodeBtrTexts(btr0, btr1);
    if (!timing) {
        return QString::fromStdString(res::Tr(res::kBtrUnreadable));
    }
    // The sample point is scaled from a fraction to percent: 0.875 is shown as 87.5.
    std::string text = res::FillIn(
        res::Tr(res::kBtrToolTip),
        {{"rate", DecimalText(timing->BitRate() / 1000)},
         {"samplePoint", DecimalText(timing->SamplePoint() * 100)},
         {"sjw", std::to_string(timing->sjw)},
         {"sampling",
          res::Tr(timing->tripleSampling ? res::kBtrSampledThrice : res::kBtrSampledOnce)}});
    const std::optional<BitTiming> item = BaudItemTiming(baudIndex);
    // Clocks per bit are compared rather than register values, so a different sample point at the
    // same rate adds no remark. The index is used only if the item has a timing, so BaudItemTiming
    // must give none for -1, a list without a selection.
    if (item && item->ClocksPerBit() != timing->ClocksPerBit()) {
        text += "\n" +
                res::FillIn(
                    res::Tr(res::kBtrOtherRate),
                    {{"item", res::Tr(res::kBaudListItems[static_cast<std::size_t>(baudIndex)])}});
    }
    if (const std::optional<int> same = SameRateItem(*timing)) {
        text +=
            "\n" +
            res::FillIn(res::Tr(res::BTR_TIP_SAME_RATE_AS),
                        {{"item", res::Tr(res::kBaudListItems[static_cast<std::size_t>(*same)])}});
    }
    std::string rules;
    for (const BtrRule rule : BrokenRules(*timing)) {
        // The separator goes before each rule but the first, so a single rule stands without one.
        rules +=
            (rules.empty() ? "" : res::Tr(res::BTR_TIP_RULE_SEPARATOR)) + RuleText(rule, *timing);
    }
    if (!rules.empty()) {
        text += "\n" + res::FillIn(res::Tr(res::BTR_TIP_BREAKS_RULES), {{"rules", rules}});
    }
    return QString::fromStdString(text);
}

void BtrToolTip::Update() {
    const QString text = Text(m_btr0->text().toStdString(), m_btr1->text().toStdString(),
                              m_baudList->currentIndex());
    m_btr0->setToolTip(text);
    m_btr1->setToolTip(text);
}

}  // namespace oskaren
