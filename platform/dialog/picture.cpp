/*
 * Chooses between a picture file and its "@2x" sibling by the screen's pixel ratio.
 */
#include "platform/dialog/picture.h"

#include <QFile>

namespace oskaren::platform {
namespace {

QString DoubleSizePath(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The last dot belongs to a directory, or there is none, so the suffix goes at the end:
    // "a.b/icon" becomes "a.b/icon@2x".
    if (dot <= slash) {
        return path + QStringLiteral("@2x");
    }
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

QPixmap LoadPicture(const QString& path, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        const QString larger = DoubleSizePath(path);
        if (QFile::exists(larger)) {
            QPixmap pixmap(larger);
            // The ratio describes the file, not the screen: 64 pixels count as 32 logical ones
            // even at a screen ratio of 1.5.
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

}  // namespace oskaren::platform
