#pragma once

#include <QPixmap>
#include <QString>

namespace oskaren::platform {

// The picture at path for a screen of that device pixel ratio: above 1, its 2x rendering,
// the file of the same name with "@2x" before the extension, where there is one, so that a
// scaled screen shows it sharp beside sharp text; else the file itself. Either way the pixmap
// takes the same logical size.
QPixmap LoadPicture(const QString& path, qreal devicePixelRatio);

}  // namespace oskaren::platform
