#include "platform/dialog/queued_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace oskaren::platform {
namespace {

bool IsKey(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
    }
}

bool IsPointer(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

// Input that would act whatever it is aimed at: a menu, a touch.
bool IsOtherInput(QEvent::Type type) {
    switch (type) {
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

bool IsEditField(const QWidget* widget) {
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    return edit != nullptr && !edit->isReadOnly();
}

// A click there presses a button or a check box, or drops a list down.
bool ActsOnClick(const QWidget* widget) {
    for (; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(widget) != nullptr ||
            qobject_cast<const QComboBox*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

// Swallows what would act in one window, caught both where the window system hands it to the
// window (so that no press starts a grab) and at the widgets inside.
class InputSwallower : public QObject {
public:
    explicit InputSwallower(QWidget* window) : m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (m_window == nullptr || !(IsKey(type) || IsPointer(type) || IsOtherInput(type))) {
            return false;
        }
        const QWidget* target = Target(watched, event);
        if (target == nullptr || target->window() != m_window) {
            return false;
        }
        if (IsKey(type)) {
            return !IsEditField(target);
        }
        if (type == QEvent::Wheel) {
            return !IsEditField(target);
        }
        const bool swallowed = IsOtherInput(type) || ActsOnClick(target);
        if (type == QEvent::MouseButtonPress && !swallowed && watched == m_window->windowHandle()) {
            m_pressedIn = target;
        }
        return swallowed;
    }

private:
    // The widget the event is for: the one it is sent to, or, where the window system hands it
    // to the window, the focused widget for a key and the widget under the pointer otherwise.
    const QWidget* Target(QObject* watched, QEvent* event) const {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return widget;
        }
        if (watched != m_window->windowHandle()) {
            return nullptr;
        }
        if (IsKey(event->type())) {
            QWidget* focus = QApplication::focusWidget();
            return focus != nullptr ? focus : m_window.data();
        }
        // A press let through holds the pointer: its release belongs where the press went,
        // wherever the pointer was dragged since (over a button, say).
        if (event->type() == QEvent::MouseButtonRelease && m_pressedIn != nullptr) {
            return m_pressedIn.data();
        }
        if (IsPointer(event->type())) {
            const QPoint at = static_cast<QSinglePointEvent*>(event)->position().toPoint();
            QWidget* under = m_window->childAt(at);
            return under != nullptr ? under : m_window.data();
        }
        return m_window;
    }

    QPointer<QWidget> m_window;
    QPointer<const QWidget> m_pressedIn;  // where the last press let through went
};

}  // namespace

void DiscardQueuedInput(QWidget* window) {
    InputSwallower swallower(window);
    QCoreApplication::instance()->installEventFilter(&swallower);
    // One pass reads what the window system has queued and delivers it all; input that comes
    // later is the user's next act and goes through.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

}  // namespace oskaren::platform
