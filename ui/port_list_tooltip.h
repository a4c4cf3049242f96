#pragma once

#include <QObject>

class QWidget;

namespace oskaren {

// Keeps the serial-port list's tooltip in step with the devices that "COM1".."COM8" name:
// computed each time the tooltip is about to show and each time the list is opened, since
// adapters come and go while the window is open, and not before.
class PortListToolTip : public QObject {
public:
    // Owned by the list.
    explicit PortListToolTip(QWidget* portList);

    // The text for the ports present now.
    static QString CurrentText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_portList;
};

}  // namespace oskaren
