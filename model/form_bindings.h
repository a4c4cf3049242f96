#pragma once

#include <array>
#include <string>

#include "model/config_form.h"
#include "model/control_ids.h"

namespace oskaren {

enum class BindingKind {
    CheckState,  // 1 ticked, 0 not
    ListIndex,   // selected item from 0; -1 for none
    Text,        // the control's whole text, unchanged
};

// One bound value: which control it exchanges with and how. Exactly one of integer and text
// is set, according to kind.
struct FormBinding {
    const char* member;
    int controlId;
    BindingKind kind;
    int ConfigForm::*integer = nullptr;
    std::string ConfigForm::*text = nullptr;
};

// The binding's value rows in exchange order. The status line (IDC_STATUS), which the binding
// attaches first, belongs to the window and carries no value, so it is not listed here.
inline constexpr std::array<FormBinding, 28> FORM_BINDINGS{{
    {"m_noFilterA", IDC_NO_FILTER_A, BindingKind::CheckState, &ConfigForm::m_noFilterA},
    {"m_noFilterB", IDC_NO_FILTER_B, BindingKind::CheckState, &ConfigForm::m_noFilterB},
    {"m_baudIndexA", IDC_BAUD_A, BindingKind::ListIndex, &ConfigForm::m_baudIndexA},
    {"m_baudIndexB", IDC_BAUD_B, BindingKind::ListIndex, &ConfigForm::m_baudIndexB},
    {"m_filterModeA", IDC_FILTER_MODE_A, BindingKind::ListIndex, &ConfigForm::m_filterModeA},
    {"m_filterModeB", IDC_FILTER_MODE_B, BindingKind::ListIndex, &ConfigForm::m_filterModeB},
    {"m_comPortIndex", IDC_COM_PORT, BindingKind::ListIndex, &ConfigForm::m_comPortIndex},
    {"m_direction", IDC_DIRECTION, BindingKind::ListIndex, &ConfigForm::m_direction},
    {"m_btr0A", IDC_BTR0_A, BindingKind::Text, nullptr, &ConfigForm::m_btr0A},
    {"m_btr1A", IDC_BTR1_A, BindingKind::Text, nullptr, &ConfigForm::m_btr1A},
    {"m_btr0B", IDC_BTR0_B, BindingKind::Text, nullptr, &ConfigForm::m_btr0B},
    {"m_btr1B", IDC_BTR1_B, BindingKind::Text, nullptr, &ConfigForm::m_btr1B},
    {"m_codeA", IDC_CODE_A, BindingKind::Text, nullptr, &ConfigForm::m_codeA},
    {"m_code1A", IDC_CODE1_A, BindingKind::Text, nullptr, &ConfigForm::m_code1A},
    {"m_code2A", IDC_CODE2_A, BindingKind::Text, nullptr, &ConfigForm::m_code2A},
    {"m_codeB", IDC_CODE_B, BindingKind::Text, nullptr, &ConfigForm::m_codeB},
    {"m_code1B", IDC_CODE1_B, BindingKind::Text, nullptr, &ConfigForm::m_code1B},
    {"m_code2B", IDC_CODE2_B, BindingKind::Text, nullptr, &ConfigForm::m_code2B},
    {"m_maskA", IDC_MASK_A, BindingKind::Text, nullptr, &ConfigForm::m_maskA},
    {"m_mask1A", IDC_MASK1_A, BindingKind::Text, nullptr, &ConfigForm::m_mask1A},
    {"m_mask2A", IDC_MASK2_A, BindingKind::Text, nullptr, &ConfigForm::m_mask2A},
    {"m_maskB", IDC_MASK_B, BindingKind::Text, nullptr, &ConfigForm::m_maskB},
    {"m_mask1B", IDC_MASK1_B, BindingKind::Text, nullptr, &ConfigForm::m_mask1B},
    {"m_mask2B", IDC_MASK2_B, BindingKind::Text, nullptr, &ConfigForm::m_mask2B},
    {"m_fwVersion", IDC_FW_VERSION, BindingKind::Text, nullptr, &ConfigForm::m_fwVersion},
    {"m_hwVersion", IDC_HW_VERSION, BindingKind::Text, nullptr, &ConfigForm::m_hwVersion},
    {"m_frameFormatA", IDC_FRAME_A, BindingKind::ListIndex, &ConfigForm::m_frameFormatA},
    {"m_frameFormatB", IDC_FRAME_B, BindingKind::ListIndex, &ConfigForm::m_frameFormatB},
}};

}  // namespace oskaren
