/*
 * Gives the register texts for a baud list index, keeping other indexes off the table.
 */
#include "model/btr_presets.h"

namespace oskaren {

BtrPreset LookupBtrPreset(int baudIndex) {
    if (baudIndex < 1 || baudIndex > static_cast<int>(BtrPresetTable.size())) {
        return {"00", "00"};
    }
    return BtrPresetTable[static_cast<std::size_t>(baudIndex - 1)];
}

}  // namespace oskaren
