#pragma once

// The key pre-filter of a dialog: every key press, release and character aimed at the dialog or
// one of its controls is offered to the dialog's PreTranslateMessage, as Win32 messages, before
// anything else sees it. A message the override hands on to the base class may afterwards also
// reach the dialog's own keyboard handling (default button on Enter, cancel on Escape); one it
// withholds reaches the focused control as an ordinary keystroke and nothing more.

#include <functional>

#include "platform/dialog/messages.h"

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace oskaren::platform {

class KeyFilter {
public:
    // translate is the dialog's PreTranslateMessage: true consumes the message.
    explicit KeyFilter(std::function<bool(const MSG&)> translate);

    // What the base PreTranslateMessage does: lets the dialog's own handling have the key.
    void LetDialogHandle() { m_baseConsulted = true; }

    // A key event aimed at control: offered to the dialog, then delivered to the control unless
    // consumed. dialog is the filter's owner, which delivery may destroy.
    void FilterControlKey(QObject* dialog, QWidget* control, QKeyEvent* event);

    // True for the event being delivered to a control right now: it comes back up to the dialog
    // when the control leaves it alone.
    bool IsDelivering(const QEvent* event) const;
    // For such an event: whether the dialog's own handling may have it.
    bool DeliveryLetsDialogHandle() const { return m_deliveryLetsDialogHandle; }

    enum class Outcome { Consumed, DialogHandles, Withheld };
    // A key event aimed at the dialog itself (no control has the focus).
    Outcome FilterDialogKey(const QKeyEvent& event);

private:
    bool Translate(const QKeyEvent& event);

    std::function<bool(const MSG&)> m_translate;
    // Whether the base PreTranslateMessage saw the event now being filtered.
    bool m_baseConsulted = false;
    const QKeyEvent* m_delivering = nullptr;
    bool m_deliveryLetsDialogHandle = false;
};

}  // namespace oskaren::platform
