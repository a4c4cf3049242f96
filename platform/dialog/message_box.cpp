#include "platform/dialog/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialog_template/dialog_template.h"

namespace oskaren::platform {

namespace {

MessageBoxObserver& Observer() {
    static MessageBoxObserver observer;
    return observer;
}

// The OK button's label as the platform shows it to users of a Chinese system.
constexpr char kOkLabel[] = "确定";

}  // namespace

MessageBoxObserver SetMessageBoxObserver(MessageBoxObserver observer) {
    MessageBoxObserver previous = std::move(Observer());
    Observer() = std::move(observer);
    return previous;
}

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption) {
    QMessageBox box(parent);
    box.setWindowTitle(caption.empty() ? QCoreApplication::applicationName()
                                       : QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(kOkLabel));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (MessageBoxObserver observer = Observer()) {
        // Runs inside the box's own modal loop, so the box is on screen by then.
        QTimer::singleShot(0, &box, [&box, observer] { observer(box); });
    }
    box.exec();
    return IDOK;
}

}  // namespace oskaren::platform
