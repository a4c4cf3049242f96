/*
 * Filters the port list's events to renew its tooltip just before the list handles them, listing
 * the ports afresh each time.
 */
#include "ui/port_list_tooltip.h"

#include <QEvent>
#include <QString>
#include <QWidget>

#include "platform/serial/com_ports.h"
#include "ui/port_words.h"

namespace oskaren {

PortListToolTip::PortListToolTip(QWidget* portList) : QObject(portList), m_portList(portList) {
    m_portList->installEventFilter(this);
}

QString PortListToolTip::CurrentText() {
    return QString::fromStdString(
        DescribeComPorts(platform::ListComPorts(platform::CurrentPortRoots())));
}

bool PortListToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_portList) {
        switch (event->type()) {
            case QEvent::ToolTip:
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
                m_portList->setToolTip(CurrentText());
                break;
            default:
                break;
        }
    }
    // False lets the list go on to handle the event, so it still shows the tooltip, opens and
    // takes keys.
    return false;
}

}  // namespace oskaren
