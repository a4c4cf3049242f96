#pragma once

// Control colours: what a colour query answers for one control.

#include <QColor>

#include <optional>

namespace oskaren::platform {

// Kinds of colour query, as WM_CTLCOLOR's.
inline constexpr int CTLCOLOR_EDIT = 1;
inline constexpr int CTLCOLOR_LISTBOX = 2;
inline constexpr int CTLCOLOR_BTN = 3;
inline constexpr int CTLCOLOR_STATIC = 6;

inline QColor RGB(int r, int g, int b) {
    return QColor(r, g, b);
}

// The device context of a colour query: the colours the control is to use.
class CDC {
public:
    void SetTextColor(const QColor& color) { m_textColor = color; }
    void SetBkColor(const QColor& color) { m_bkColor = color; }
    const std::optional<QColor>& TextColor() const { return m_textColor; }
    const std::optional<QColor>& BkColor() const { return m_bkColor; }

private:
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_bkColor;
};

}  // namespace oskaren::platform
