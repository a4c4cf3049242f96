#pragma once

namespace oskaren::platform {

// Maps the template font names onto installed fonts ("宋体" onto a Song/Ming-style CJK font).
// Runs once; CDialog's constructor calls it.
void InstallFontSubstitutions();

}  // namespace oskaren::platform
