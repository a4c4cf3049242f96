#pragma once

// The dialog templates with their list data.

#include "platform/dialog_template/dialog_template.h"

namespace oskaren::res {

// IDD_CONFIG: the main window, 64 controls in creation order.
const platform::DialogTemplate& ConfigDialogTemplate();
// IDD_ABOUT.
const platform::DialogTemplate& AboutDialogTemplate();

}  // namespace oskaren::res
