/*
 * Registers the compiled-in pictures and builds the window icon from them. LoadMainIcon registers
 * them itself before adding a file per size, so its paths resolve even if nobody called InitImages
 * earlier.
 */
#include "res/images/images.h"

#include <QSize>
#include <QString>

#include "res/image_paths.h"

// Q_INIT_RESOURCE names a global function, so it is called outside the namespace.
static void RegisterImageResources() {
    Q_INIT_RESOURCE(oskaren_images);
}

namespace oskaren::res {

void InitImages() {
    RegisterImageResources();
}

QIcon LoadMainIcon() {
    InitImages();
    QIcon icon;
    icon.addFile(QString::fromLatin1(MAIN_ICON_32_PATH), QSize(32, 32));
    icon.addFile(QString::fromLatin1(MAIN_ICON_16_PATH), QSize(16, 16));
    for (const int size : LARGER_ICON_SIZES) {
        // Size 24 gives ":/oskaren/oskaren-24.png".
        icon.addFile(QString::fromLatin1(LARGER_ICON_PATH_START) + QString::number(size) +
                         QStringLiteral(".png"),
                     QSize(size, size));
    }
    return icon;
}

}  // namespace oskaren::res
