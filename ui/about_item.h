#pragma once

#include <string>

#include "platform/dialog/menu.h"

namespace oskaren {

// Appends a separator and the About item (IDM_ABOUT) to the window's system menu. Without a
// menu or with an empty text nothing is added, not even the separator.
void AddAboutItem(platform::CMenu* systemMenu, const std::string& text);

}  // namespace oskaren
