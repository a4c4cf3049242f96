#include "res/texts.h"

#include "res/resource_ids.h"

namespace oskaren::res {

std::string LoadString(int id) {
    if (id == IDS_ABOUT_MENU) {
        return kAboutMenu;
    }
    return {};
}

}  // namespace oskaren::res
