#pragma once

// The application's style: the desktop's own, with drop-down lists as the dialog templates
// expect them.

#include <QProxyStyle>

namespace oskaren::platform {

// A drop-down list opens as a plain list below its field, not as a menu over the current item,
// and its field is as low and its text as far left as the templates' narrow lists need: the
// narrowest list shows "A ---->B" whole. Everything else is the base style's.
class DialogStyle : public QProxyStyle {
public:
    // Takes base over.
    explicit DialogStyle(QStyle* base);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
};

// Makes DialogStyle, over the style in use, the application's style; once per application.
// CDialog's constructor calls it.
void InstallDialogStyle();

}  // namespace oskaren::platform
