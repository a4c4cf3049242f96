#include "res/texts.h"

namespace oskaren::res {

std::string LoadString(int id) {
    if (id == IDS_ABOUT_MENU) {
        return kAboutMenu;
    }
    return {};
}

std::string ControlName(int id) {
    for (const ControlNaming& naming : kControlNames) {
        if (naming.id == id) {
            if (naming.port.empty()) {
                return std::string(naming.label);
            }
            return std::string(naming.port) + " " + std::string(naming.label);
        }
    }
    return {};
}

std::string FillIn(std::string_view text, std::initializer_list<TextValue> values) {
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const TextValue* found = nullptr;
        for (const TextValue& value : values) {
            if (value.name == name) {
                found = &value;
            }
        }
        filled += text.substr(at, open - at);
        if (found != nullptr) {
            filled += found->value;
            at = close + 1;
        } else {
            filled += '{';
            at = open + 1;
        }
    }
    filled += text.substr(at);
    return filled;
}

}  // namespace oskaren::res
