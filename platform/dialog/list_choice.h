#pragma once

// A drop-down list's selection-change notification as the original platform sends it: only
// when the user changes the selection.

#include <functional>

class QComboBox;
class QWidget;

namespace oskaren::platform {

// A drop-down list of parent's that runs notify whenever the user changes its selection: by
// mouse or keys in the dropped list, by keys or the wheel on the closed one. Picking the item
// already selected changes nothing and notifies nothing, and neither does the program's own
// setCurrentIndex.
QComboBox* NewDropList(QWidget* parent, std::function<void()> notify);

}  // namespace oskaren::platform
