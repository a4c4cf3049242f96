#pragma once

#include <QString>

class QLineEdit;

namespace oskaren {

// Keeps line's accessible name as label and the text the program last put there (label alone
// while that is empty or the user has typed since), so that each new text reaches a screen
// reader as a change of name wherever the focus is: Qt 6.4's AT-SPI bridge has no
// announcement, but sends every name change as object:property-change:accessible-name.
void AnnounceEachText(QLineEdit* line, const QString& label);

// Sends line's name once more as changed, for a text written again.
void AnnounceAgain(QLineEdit* line);

// The accessible name of a line with that label showing text.
QString AnnouncedName(const QString& label, const QString& text);

}  // namespace oskaren
