#pragma once

// A drop-down list's selection-change notification as the original platform sends it: only
// when the user changes the selection.

#include <functional>

class QComboBox;

namespace oskaren::platform {

// Runs notify whenever the user changes the list's selection: by mouse or keys in the dropped
// list, by keys or the wheel on the closed one. Picking the item already selected changes
// nothing and notifies nothing, and neither does the program's own setCurrentIndex.
void ConnectSelectionChange(QComboBox* list, std::function<void()> notify);

}  // namespace oskaren::platform
