#pragma once

#include <QString>

namespace oskaren::platform {

// Maps the template font names onto installed fonts ("宋体" onto a Song/Ming-style CJK font).
// Runs once; CDialog's constructor calls it.
void InstallFontSubstitutions();

// The installed face a template's face name stands for: the first of its substitutes, or the
// name itself. A font asked for by that face renders the same, without the search through the
// substitutes and their fallbacks that each text would otherwise start.
QString InstalledFace(const QString& face);

}  // namespace oskaren::platform
