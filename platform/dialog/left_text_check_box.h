#pragma once

#include <QCheckBox>

namespace oskaren::platform {

// A check box with its text on the left and the box at the right edge. Qt's right-to-left
// layout direction would do the same but also reorders the text's neutral characters, so a
// closing parenthesis would jump to the front; the label is drawn left to right instead.
class LeftTextCheckBox : public QCheckBox {
public:
    explicit LeftTextCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole rectangle toggles the box, as on the original platform.
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace oskaren::platform
