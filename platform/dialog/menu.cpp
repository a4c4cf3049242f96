/*
 * Keeps menu items in the order they were appended and answers queries by zero-based position,
 * giving 0, an empty string or false outside the range.
 */
#include "platform/dialog/menu.h"

namespace oskaren::platform {

void CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const std::string& text) {
    // A separator drops any identifier and text passed with it.
    if ((nFlags & MF_SEPARATOR) != 0) {
        m_items.push_back({nFlags, 0, {}});
    } else {
        m_items.push_back({nFlags, nIDNewItem, text});
    }
}

unsigned CMenu::GetMenuItemID(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() ? m_items[nPos].id : 0;
}

std::string CMenu::GetMenuString(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() ? m_items[nPos].text : std::string();
}

bool CMenu::IsSeparator(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() && (m_items[nPos].flags & MF_SEPARATOR) != 0;
}

}  // namespace oskaren::platform
