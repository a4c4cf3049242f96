#include "platform/dialog/announcement.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QWidget>

#include "platform/dialog/accessible_list.h"

namespace oskaren::platform {

namespace {

class AccessibleNotification : public QAccessibleObject {
public:
    explicit AccessibleNotification(Announcement* announcement) : QAccessibleObject(announcement) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<Announcement*>(object())->Text() : QString();
    }

    // Nothing on screen: a reader that looks the window over finds no notification there.
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

    // Of the window, so that the news is the window's; the window does not list it among its
    // children, which are its controls.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

}  // namespace

Announcement::Announcement(QWidget* window) : QObject(window) {
    InstallAccessibleInterfaces();
}

void Announcement::Announce(const QString& text) {
    m_text = text;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString Announcement::Text() const {
    return m_text;
}

QAccessibleInterface* AccessibleAnnouncement(QObject* object) {
    auto* announcement = dynamic_cast<Announcement*>(object);
    return announcement != nullptr ? new AccessibleNotification(announcement) : nullptr;
}

}  // namespace oskaren::platform
