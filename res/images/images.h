#pragma once

// The program's pictures, compiled in with Qt's resource system (target oskaren_res_images).

#include <QIcon>

namespace oskaren::res {

// Registers the pictures; harmless to call again. Call it before the first picture is loaded
// when the resources sit in a static library the linker might otherwise leave out.
void InitImages();

// IDI_MAIN with both its images, and the desktop icon's 24 and 48 pixels: what a window
// manager draws.
QIcon LoadMainIcon();

}  // namespace oskaren::res
