#include "ui/announced_line.h"

#include <QAccessible>
#include <QLineEdit>

#include "res/texts.h"

namespace oskaren {

QString AnnouncedName(const QString& label, const QString& text) {
    if (text.isEmpty()) {
        return label;
    }
    return QString::fromStdString(
        res::FillIn(res::Tr(res::kAnnouncedLine),
                    {{"label", label.toStdString()}, {"text", text.toStdString()}}));
}

void AnnounceAgain(QLineEdit* line) {
    QAccessibleEvent event(line, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AnnounceEachText(QLineEdit* line, const QString& label) {
    line->setAccessibleName(AnnouncedName(label, line->text()));
    // What the user types is echoed where they type; a name that changed with every key would
    // be spoken again and again over it.
    QObject::connect(line, &QLineEdit::textChanged, line, [line, label](const QString& text) {
        line->setAccessibleName(line->isModified() ? label : AnnouncedName(label, text));
    });
}

}  // namespace oskaren
