#include "platform/dialog/queued_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace oskaren::platform {
namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

// Swallows input for one window, caught both where the window system hands it to the window
// (so that no press starts a grab) and at the widgets inside.
class InputSwallower : public QObject {
public:
    explicit InputSwallower(QWidget* window) : m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_window == nullptr || !IsUserInput(event->type())) {
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return widget->window() == m_window;
        }
        return watched == m_window->windowHandle();
    }

private:
    QPointer<QWidget> m_window;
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
