#pragma once

#include <array>
#include <string>

#include "model/config_form.h"
#include "res/resource_ids.h"

namespace oskaren {

enum class BindingKind {
    CheckState,  // 1 ticked, 0 not
    ListIndex,   // selected item from 0; -1 for none
    Text,        // the control's whole text, unchanged
};

// One bound value of the form: which control of the window it exchanges with and how. Exactly one
// of integer and text is set, according to kind.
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
    {"m_noFilterA", res::IDC_NO_FILTER_A, BindingKind::CheckState, &ConfigForm::m_noFilterA},
    {"m_noFilterB", res::IDC_NO_FILTER_B, BindingKind::CheckState, &ConfigForm::m_noFilterB},
    {"m_baudIndexA", res::IDC_BAUD_A, BindingKind::ListIndex, &ConfigForm::m_baudIndexA},
    {"m_baudIndexB", res::IDC_BAUD_B, BindingKind::ListIndex, &ConfigForm::m_baudIndexB},
    {"m_filterModeA", res::IDC_FILTER_MODE_A, BindingKind::ListIndex, &ConfigForm::m_filterModeA},
    {"m_filterModeB", res::IDC_FILTER_MODE_B, BindingKind::ListIndex, &ConfigForm::m_filterModeB},
    {"m_comPortIndex", res::IDC_COM_PORT, BindingKind::ListIndex, &ConfigForm::m_comPortIndex},
    {"m_direction", res::IDC_DIRECTION, BindingKind::ListIndex, &ConfigForm::m_direction},
    {"m_btr0A", res::IDC_BTR0_A, BindingKind::Text, nullptr, &ConfigForm::m_btr0A},
    {"m_btr1A", res::IDC_BTR1_A, BindingKind::Text, nullptr, &ConfigForm::m_btr1A},
    {"m_btr0B", res::IDC_BTR0_B, BindingKind::Text, nullptr, &ConfigForm::m_btr0B},
    {"m_btr1B", res::IDC_BTR1_B, BindingKind::Text, nullptr, &ConfigForm::m_btr1B},
    {"m_codeA", res::IDC_CODE_A, BindingKind::Text, nullptr, &ConfigForm::m_codeA},
    {"m_code1A", res::IDC_CODE1_A, BindingKind::Text, nullptr, &ConfigForm::m_code1A},
    {"m_code2A", res::IDC_CODE2_A, BindingKind::Text, nullptr, &ConfigForm::m_code2A},
    {"m_codeB", res::IDC_CODE_B, BindingKind::Text, nullptr, &ConfigForm::m_codeB},
    {"m_code1B", res::IDC_CODE1_B, BindingKind::Text, nullptr, &ConfigForm::m_code1B},
    {"m_code2B", res::IDC_CODE2_B, BindingKind::Text, nullptr, &ConfigForm::m_code2B},
    {"m_maskA", res::IDC_MASK_A, BindingKind::Text, nullptr, &ConfigForm::m_maskA},
    {"m_mask1A", res::IDC_MASK1_A, BindingKind::Text, nullptr, &ConfigForm::m_mask1A},
    {"m_mask2A", res::IDC_MASK2_A, BindingKind::Text, nullptr, &ConfigForm::m_mask2A},
    {"m_maskB", res::IDC_MASK_B, BindingKind::Text, nullptr, &ConfigForm::m_maskB},
    {"m_mask1B", res::IDC_MASK1_B, BindingKind::Text, nullptr, &ConfigForm::m_mask1B},
    {"m_mask2B", res::IDC_MASK2_B, BindingKind::Text, nullptr, &ConfigForm::m_mask2B},
    {"m_fwVersion", res::IDC_FW_VERSION, BindingKind::Text, nullptr, &ConfigForm::m_fwVersion},
    {"m_hwVersion", res::IDC_HW_VERSION, BindingKind::Text, nullptr, &ConfigForm::m_hwVersion},
    {"m_frameFormatA", res::IDC_FRAME_A, BindingKind::ListIndex, &ConfigForm::m_frameFormatA},
    {"m_frameFormatB", res::IDC_FRAME_B, BindingKind::ListIndex, &ConfigForm::m_frameFormatB},
}};

// The row that binds that member; nullptr for a member that is bound to no control.
const FormBinding* FindBinding(std::string ConfigForm::*text);
const FormBinding* FindBinding(int ConfigForm::*integer);

}  // namespace oskaren
