/*
 * Paints a check box in two separate parts: the indicator through a mirrored copy of the style
 * option, and the label through the unmirrored original. The indicator's rectangle is worked out
 * first, since the label gets the space left of it.
 */
#include "platform/dialog/left_text_check_box.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace oskaren::platform {

LeftTextCheckBox::LeftTextCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent) {}

void LeftTextCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;

    // The box alone, placed at the right by the mirrored option.
    QStyleOptionButton box = option;
    box.text.clear();
    box.direction = Qt::RightToLeft;
    // The focus frame is drawn around the label further down, not with the indicator.
    box.state &= ~QStyle::State_HasFocus;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    QRect textRect = rect();
    // With the indicator's left edge at 87 and a spacing of 6, the label's right edge is 81.
    textRect.setRight(box.rect.left() - spacing);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    style()->drawItemText(&painter, textRect, flags, option.palette, isEnabled(), label,
                          QPalette::WindowText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Takes the same rectangle and flags as the drawing above, so the frame fits the text as
        // drawn.
        focus.rect = style()->itemTextRect(fontMetrics(), textRect, flags, isEnabled(), label);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool LeftTextCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace oskaren::platform
