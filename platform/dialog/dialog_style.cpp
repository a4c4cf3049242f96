#include "platform/dialog/dialog_style.h"

#include <QApplication>
#include <QStyleOption>

namespace oskaren::platform {

namespace {

// The list's field around its text: a one-pixel frame, the 16-pixel arrow and the room beside
// it, and a two-pixel inset before the text. One style sheet on each list used to give this
// field; these are its measures.
constexpr QSize kFieldAroundText(22, 2);
constexpr int kFrame = 1;
constexpr int kTextInset = 2;
constexpr int kArrowRoom = 16;

}  // namespace

DialogStyle::DialogStyle(QStyle* base) : QProxyStyle(base) {}

int DialogStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize DialogStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& contents, const QWidget* widget) const {
    if (type == CT_ComboBox) {
        return contents + kFieldAroundText;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

QRect DialogStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl subControl, const QWidget* widget) const {
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField) {
        // The base style draws the text one pixel in from this rectangle.
        const QRect& whole = option->rect;
        const QRect field =
            whole.adjusted(kFrame + kTextInset - 1, kFrame, -(kFrame + kArrowRoom), -kFrame);
        return visualRect(option->direction, whole, field);
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void InstallDialogStyle() {
    QStyle* current = QApplication::style();
    if (dynamic_cast<DialogStyle*>(current) != nullptr) {
        return;
    }
    QApplication::setStyle(new DialogStyle(current));
}

}  // namespace oskaren::platform
