#include "platform/dialog/message_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>

#include "platform/dialog/busy_cursor.h"

#include "platform/dialog_template/dialog_template.h"

namespace oskaren::platform {

namespace {

MessageBoxObserver& Observer() {
    static MessageBoxObserver observer;
    return observer;
}

// The OK button's label as the platform shows it to users of a Chinese system; a translation
// installed on the application gives it in the user's language.
constexpr char kOkLabel[] = "确定";
constexpr char kOkLabelContext[] = "CDialog";

// Under a window manager the title bar holds the caption beside the window's icon and
// buttons; a box only as wide as a short text shows the caption cut to its first letter. The
// manager's title font is unknown here: twice the caption in a bold face of the box's own
// font, and four buttons as wide as a title bar is high, leave room for any usual one.
void MakeRoomForCaption(QMessageBox& box) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int caption = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle());
    const int buttons = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid != nullptr) {
        // QMessageBox sizes itself from its layout, whatever minimum width it is given.
        grid->addItem(
            new QSpacerItem(2 * caption + buttons, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
}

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
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate(kOkLabelContext, kOkLabel));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    MakeRoomForCaption(box);
    if (MessageBoxObserver observer = Observer()) {
        // Runs inside the box's own modal loop, so the box is on screen by then.
        QTimer::singleShot(0, &box, [&box, observer] { observer(box); });
    }
    // A box in the middle of a handler waits for the user: the pointer is ready over it.
    const ReadyCursor ready;
    box.exec();
    return IDOK;
}

}  // namespace oskaren::platform
