#include "platform/dialog/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace oskaren::platform {

namespace {

// The substitutes as the font database spells them; Qt keeps its own copy in lower case.
QStringList& SongSubstitutes() {
    static QStringList substitutes;
    return substitutes;
}

constexpr const char* kSongFaceNames[] = {"宋体", "SimSun"};

bool IsSongFaceName(const QString& face) {
    for (const char* name : kSongFaceNames) {
        if (face == QString::fromUtf8(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void InstallFontSubstitutions() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;

    // The template font is a Song face; Debian's Ming and Song faces first, then any font
    // that writes Simplified Chinese.
    const QStringList preferred = {
        QStringLiteral("AR PL UMing CN"),    QStringLiteral("AR PL SungtiL GB"),
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
        QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("WenQuanYi Zen Hei"),
    };
    const QStringList installedFamilies = QFontDatabase::families();
    QStringList substitutes;
    for (const QString& family : preferred) {
        if (installedFamilies.contains(family)) {
            substitutes << family;
        }
    }
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (!substitutes.contains(family)) {
            substitutes << family;
        }
    }
    for (const char* name : kSongFaceNames) {
        QFont::insertSubstitutions(QString::fromUtf8(name), substitutes);
    }
    SongSubstitutes() = substitutes;
}

QString InstalledFace(const QString& face) {
    const QStringList& substitutes = SongSubstitutes();
    return IsSongFaceName(face) && !substitutes.isEmpty() ? substitutes.first() : face;
}

}  // namespace oskaren::platform
