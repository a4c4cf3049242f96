#pragma once

// The window's menu of system commands.

#include <string>
#include <vector>

namespace oskaren::platform {

class CDialog;

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// Linux windows give programs no system menu, so its items are offered in the window's context
// menu; choosing one calls OnSysCommand(id, 0).
class CMenu {
public:
    void AppendMenu(unsigned nFlags, unsigned nIDNewItem = 0, const std::string& text = {});
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    unsigned GetMenuItemID(int nPos) const;  // 0 for a separator
    std::string GetMenuString(int nPos) const;
    bool IsSeparator(int nPos) const;

private:
    friend class CDialog;
    struct Item {
        unsigned flags;
        unsigned id;
        std::string text;
    };
    std::vector<Item> m_items;
};

}  // namespace oskaren::platform
