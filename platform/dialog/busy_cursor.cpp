#include "platform/dialog/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace oskaren::platform {

BusyCursor::BusyCursor() {
    // The window system takes the new pointer at once, before the handler holds the thread.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

ReadyCursor::ReadyCursor() : m_overBusy(QGuiApplication::overrideCursor() != nullptr) {
    if (m_overBusy) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
}

ReadyCursor::~ReadyCursor() {
    if (m_overBusy) {
        QGuiApplication::restoreOverrideCursor();
    }
}

}  // namespace oskaren::platform
