#pragma once

#include <QObject>
#include <QString>

class QAccessibleInterface;
class QWidget;

namespace oskaren::platform {

// News for assistive technology that no focused control shows, such as a report line changed
// by a button's handler: an object without pixels, focus or place in the tab order that tells
// a screen reader each text as a notification shown. Screen readers speak a notification
// wherever the focus is, where they ignore a change of name outside the focus.
class Announcement : public QObject {
public:
    explicit Announcement(QWidget* window);

    // Tells assistive technology text as news, also when it is the same as the last.
    void Announce(const QString& text);

    // What was last announced.
    QString Text() const;

private:
    QString m_text;
};

// The accessible interface of an Announcement; nullptr for any other object.
QAccessibleInterface* AccessibleAnnouncement(QObject* object);

}  // namespace oskaren::platform
