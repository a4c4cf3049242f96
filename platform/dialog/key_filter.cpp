/*
 * Turns Qt key events into Win32-style messages for the translate callback, and uses its answer to
 * decide where the key goes next. A key aimed at a control is offered first and, unless consumed,
 * sent on to the control from inside the filter. While that send runs, the filter remembers the
 * event and whether the callback reached LetDialogHandle, so the dialog can recognise the event if
 * it comes back up. A key aimed at the dialog itself has no such delivery, and its result is
 * returned directly.
 */
#include "platform/dialog/key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace oskaren::platform {

namespace {

// Letters and digits pass through unchanged, function keys are offset from F1 (F5 gives 0x70 + 4 =
// 0x74), and the rest are looked up. A key outside these groups gives 0, and its message is still
// offered with that code.
unsigned VirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<unsigned>(key);  // Qt's codes are the ASCII upper case, like VK_A
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return 0x70 + static_cast<unsigned>(key - Qt::Key_F1);
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        default:
            return 0;
    }
}

}  // namespace

KeyFilter::KeyFilter(std::function<bool(const MSG&)> translate)
    : m_translate(std::move(translate)) {}

// Offers the key message first and the character second, stopping at the first one consumed, so a
// consumed key press never produces its character message. Releases send no character.
bool KeyFilter::Translate(const QKeyEvent& event) {
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0;
    const bool press = event.type() == QEvent::KeyPress;
    const unsigned keyMessage =
        press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    if (m_translate(MSG{keyMessage, VirtualKey(event)})) {
        return true;
    }
    // A Qt key press carries its character too; the original platform sends it after.
    if (press && !event.text().isEmpty()) {
        // Only the first UTF-16 unit of the text is passed on.
        const unsigned character = event.text().at(0).unicode();
        if (m_translate(MSG{alt ? WM_SYSCHAR : WM_CHAR, character})) {
            return true;
        }
    }
    return false;
}

void KeyFilter::FilterControlKey(QObject* dialog, QWidget* control, QKeyEvent* event) {
    // Cleared before each offer, because LetDialogHandle only ever sets it.
    m_baseConsulted = false;
    if (Translate(*event)) {
        event->accept();
        return;
    }
    // Delivered from here, so that if the control leaves the key to the dialog, the dialog
    // knows whether PreTranslateMessage let its own handling have it.
    const QKeyEvent* outerEvent = m_delivering;
    // Delivery can re-enter this method with another key, so the outer event's state is kept here
    // and put back afterwards.
    const bool outerLets = m_deliveryLetsDialogHandle;
    m_delivering = event;
    m_deliveryLetsDialogHandle = m_baseConsulted;
    // Once the dialog is gone, no member may be touched, not even to restore the outer state.
    const QPointer<QObject> alive(dialog);
    QCoreApplication::sendEvent(control, event);
    if (alive.isNull()) {
        return;  // this filter went with its dialog
    }
    m_delivering = outerEvent;
    m_deliveryLetsDialogHandle = outerLets;
    event->accept();  // delivered: nothing more to propagate
}

bool KeyFilter::IsDelivering(const QEvent* event) const {
    return event == m_delivering;
}

KeyFilter::Outcome KeyFilter::FilterDialogKey(const QKeyEvent& event) {
    m_baseConsulted = false;
    if (Translate(event)) {
        return Outcome::Consumed;
    }
    return m_baseConsulted ? Outcome::DialogHandles : Outcome::Withheld;
}

}  // namespace oskaren::platform
