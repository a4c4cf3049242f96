// Prints what the end-to-end tests need to know about the window and the machine, as JSON:
// the main window's template (controls in dialog units, in template order) and the "COMn"
// names the program would resolve right now. No Qt: the layout is the template's plain data.

#include <cstdio>
#include <string>

#include "platform/serial/com_ports.h"
#include "res/dialogs.h"

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* KindName(oskaren::platform::ControlKind kind) {
    using oskaren::platform::ControlKind;
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return "button";
        case ControlKind::CheckBox:
            return "check";
        case ControlKind::DropList:
            return "list";
        case ControlKind::Edit:
            return "edit";
        case ControlKind::Label:
            return "label";
        case ControlKind::GroupBox:
            return "group";
        case ControlKind::Picture:
        case ControlKind::Icon:
            return "picture";
    }
    return "other";
}

}  // namespace

int main() {
    using namespace oskaren;
    const platform::DialogTemplate& dialog = res::ConfigDialogTemplate();
    std::printf("{\"caption\": %s, \"cx\": %d, \"cy\": %d, \"controls\": [",
                Quoted(dialog.caption).c_str(), dialog.cx, dialog.cy);
    const char* separator = "";
    for (const platform::ControlTemplate& control : dialog.controls) {
        std::printf(
            "%s\n  {\"id\": %d, \"kind\": \"%s\", \"text\": %s, \"x\": %d, \"y\": %d, "
            "\"cx\": %d, \"cy\": %d}",
            separator, control.id, KindName(control.kind), Quoted(control.text).c_str(), control.x,
            control.y, control.cx, control.cy);
        separator = ",";
    }
    std::printf("],\n\"ports\": [");
    separator = "";
    for (const platform::ComPortEntry& port :
         platform::ListComPorts(platform::CurrentPortRoots())) {
        std::printf("%s\n  {\"number\": %d, \"device\": %s, \"virtual\": %s}", separator,
                    port.number, Quoted(port.device).c_str(), port.isVirtual ? "true" : "false");
        separator = ",";
    }
    std::printf("]}\n");
    return 0;
}
