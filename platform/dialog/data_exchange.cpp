/*
 * Moves a value between a dialog's control and a caller's variable, or binds a handle object to a
 * control. The value functions find the control by id through the dialog and leave both sides as
 * they are when it is missing or is not a widget they can use.
 */
#include "platform/dialog/data_exchange.h"

#include <QAbstractButton>
#include <QComboBox>

#include "platform/dialog/cwnd.h"
#include "platform/dialog/dialog.h"

namespace oskaren::platform {

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    auto* box = control != nullptr ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr;
    if (box == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    auto* list = control != nullptr ? qobject_cast<QComboBox*>(control->Widget()) : nullptr;
    if (list == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        index = list->currentIndex();
    } else {
        // With three items, 2 selects the last one, while 3 and -2 both become -1 and clear the
        // selection.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = control->GetWindowText();
    } else {
        control->SetWindowText(value);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control) {
    // AttachControl ignores repeats, so this may stand in a DoDataExchange that runs many times.
    pDX->m_pDlgWnd->AttachControl(nIDC, control);
}

}  // namespace oskaren::platform
