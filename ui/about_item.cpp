/*
 * Extends a window's system menu, testing both arguments before the first append so that nothing
 * is half added.
 */
#include "ui/about_item.h"

#include "res/resource_ids.h"

namespace oskaren {

void AddAboutItem(platform::CMenu* systemMenu, const std::string& text) {
    if (systemMenu == nullptr || text.empty()) {
        return;
    }
    systemMenu->AppendMenu(platform::MF_SEPARATOR);
    systemMenu->AppendMenu(platform::MF_STRING, res::IDM_ABOUT, text);
}

}  // namespace oskaren
