// The floor for oskaren's start-up: a bare Qt dialog with the main window's 64 widgets, texts,
// list items, initial values, places and logo, made with plain Qt widgets and nothing else (no
// dialog layer, no data exchange, no handlers, no key filter, no colours). bench/startup.sh
// starts it beside oskaren.
// Usage: bare_dialog

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "res/dialogs.h"
#include "res/images/images.h"
#include "res/resource_ids.h"
#include "ui/form_bindings.h"

namespace {

using oskaren::platform::ControlKind;
using oskaren::platform::ControlTemplate;

// Makes the plain Qt widget for one template control. The parent owns it, so nothing here is
// deleted by hand. Lists and edits come back empty, because main fills them from the template's
// lists and the form.
QWidget* MakeWidget(const ControlTemplate& ctl, QWidget* parent) {
    const QString text = QString::fromStdString(ctl.text);
    switch (ctl.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return new QPushButton(text, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ControlKind::DropList:
            return new QComboBox(parent);
        case ControlKind::Edit:
            return new QLineEdit(parent);
        case ControlKind::Label:
            return new QLabel(text, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::Picture:
        // The pixmap is loaded by name on the spot, so the application object must exist and
        // InitImages must have run; a name that cannot be loaded leaves the label blank.
        case ControlKind::Icon: {
            auto* picture = new QLabel(parent);
            picture->setPixmap(QPixmap(QString::fromStdString(ctl.image)));
            return picture;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    oskaren::res::InitImages();
    const oskaren::platform::DialogTemplate& tmpl = oskaren::res::ConfigDialogTemplate();

    const oskaren::ConfigForm form;
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(tmpl.caption));
    // Set before the metrics are taken, since every size and place below is scaled from this font.
    dialog.setFont(QFont(QStringLiteral("AR PL UMing CN"), tmpl.fontPointSize));
    const QFontMetrics metrics(dialog.font());
    // Average letter width, rounded to the nearest pixel: an advance of 390 for the 52 letters
    // gives 390 / 26 = 15, then (15 + 1) / 2 = 8 for a true mean of 7.5.
    const int unitX = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
    const int unitY = metrics.height();
    // Template places count quarters of unitX and eighths of unitY. Multiplying before dividing
    // keeps the fraction: with unitX 7, x = 10 gives 70 / 4 = 17, where 10 * (7 / 4) would give
    // 10.
    const auto toPixels = [&](int x, int y, int cx, int cy) {
        return QRect(x * unitX / 4, y * unitY / 8, cx * unitX / 4, cy * unitY / 8);
    };
    dialog.setFixedSize(toPixels(0, 0, tmpl.cx, tmpl.cy).size());

    for (const ControlTemplate& ctl : tmpl.controls) {
        QWidget* widget = MakeWidget(ctl, &dialog);
        QRect place = toPixels(ctl.x, ctl.y, ctl.cx, ctl.cy);
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            // Items go in before the bindings are applied, because an empty combo box cannot take
            // a current index.
            for (const auto& data : tmpl.lists) {
                if (data.controlId == ctl.id) {
                    for (const std::string& item : data.items) {
                        list->addItem(QString::fromStdString(item));
                    }
                }
            }
            place.setHeight(list->sizeHint().height());
        }
        for (const oskaren::FormBinding& binding : oskaren::FORM_BINDINGS) {
            if (binding.controlId != ctl.id) {
                continue;
            }
            // The widget's type decides which member pointer of the binding is followed: text for
            // an edit, integer for a list or a check box.
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                edit->setText(QString::fromStdString(form.*binding.text));
            } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
                list->setCurrentIndex(form.*binding.integer);
            } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                box->setChecked(form.*binding.integer == 1);
            }
        }
        widget->setGeometry(place);
        widget->setEnabled(!ctl.disabled);
        // These are built and filled like the rest, so their cost still counts; the explicit hide
        // keeps dialog.show() from showing them with the other children.
        if (ctl.id == oskaren::res::IDC_CODE1_A || ctl.id == oskaren::res::IDC_CODE2_A ||
            ctl.id == oskaren::res::IDC_MASK1_A || ctl.id == oskaren::res::IDC_MASK2_A ||
            ctl.id == oskaren::res::IDC_CODE1_B || ctl.id == oskaren::res::IDC_CODE2_B ||
            ctl.id == oskaren::res::IDC_MASK1_B || ctl.id == oskaren::res::IDC_MASK2_B) {
            widget->hide();
        }
    }
    dialog.show();
    return QApplication::exec();
}
