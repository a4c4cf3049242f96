#include "ui/announced_line.h"

#include <QLineEdit>

#include "res/texts.h"

namespace oskaren {

QString AnnouncedName(const QString& label, const QString& text) {
    if (text.isEmpty()) {
        return label;
    }
    return QString::fromStdString(res::FillIn(
        res::kAnnouncedLine, {{"label", label.toStdString()}, {"text", text.toStdString()}}));
}

void AnnounceEachText(QLineEdit* line, const QString& label) {
    line->setAccessibleName(AnnouncedName(label, line->text()));
    QObject::connect(line, &QLineEdit::textChanged, line, [line, label](const QString& text) {
        line->setAccessibleName(AnnouncedName(label, text));
    });
}

}  // namespace oskaren
