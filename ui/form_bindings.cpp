/*
 * Searches FORM_BINDINGS from the top for a member pointer; the row returned belongs to that
 * constant table.
 */
#include "ui/form_bindings.h"

namespace oskaren {

const FormBinding* FindBinding(std::string ConfigForm::*text) {
    for (const FormBinding& binding : FORM_BINDINGS) {
        if (binding.kind == BindingKind::Text && binding.text == text) {
            return &binding;
        }
    }
    return nullptr;
}

const FormBinding* FindBinding(int ConfigForm::*integer) {
    for (const FormBinding& binding : FORM_BINDINGS) {
        // Text rows hold a null integer, so without the kind test a null argument would match one.
        if (binding.kind != BindingKind::Text && binding.integer == integer) {
            return &binding;
        }
    }
    return nullptr;
}

}  // namespace oskaren
