#pragma once

// A dialog template as plain data: what the resource compiler would have produced. Free of Qt,
// so res/ can describe its dialogs without the widget library.

#include <string>
#include <vector>

namespace oskaren::platform {

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

enum class ControlKind {
    PushButton,
    DefPushButton,
    CheckBox,  // automatic check box, text to the left of the box
    DropList,  // drop-down list, choice only; cy is the height of the dropped-down list
    Edit,      // single line, border, scrolls horizontally
    Label,     // left-aligned static text
    GroupBox,
    Picture,  // bitmap shown at its own size from the top-left corner
    Icon,     // icon shown at its own size from the top-left corner
};

// Rectangles are in dialog units of the template's font.
struct ControlTemplate {
    ControlKind kind;
    int id;
    std::string text;
    int x, y, cx, cy;
    bool disabled = false;
    bool hidden = false;
    std::string image = {};  // Qt resource path, for Picture and Icon
};

// The items a list receives when the dialog opens, appended in order.
struct ListData {
    int controlId;
    std::vector<std::string> items;
};

struct DialogTemplate {
    int id;
    std::string caption;
    int cx, cy;  // client area, dialog units
    std::string fontName;
    int fontPointSize;
    bool minimizeBox;
    std::vector<ControlTemplate> controls;  // creation, tab and z-order
    std::vector<ListData> lists;
};

}  // namespace oskaren::platform
