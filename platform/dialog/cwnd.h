#pragma once

// Control handles, as the window's code reaches its controls.

#include <string>

#include "platform/dialog_template/dialog_template.h"

class QWidget;

namespace oskaren::platform {

class CDialog;

// A control handle. GetDlgItem returns one; a control object attached by DDX_Control is
// returned from then on. An unattached handle does nothing.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void EnableWindow(bool bEnable = true);
    bool IsWindowEnabled() const;
    void ShowWindow(int nCmdShow);
    // The control's own shown or hidden state, whether or not its dialog is on screen yet.
    bool IsWindowVisible() const;
    void SetFocus();
    int GetDlgCtrlID() const { return m_id; }
    QWidget* Widget() const { return m_widget; }

private:
    friend class CDialog;
    QWidget* m_widget = nullptr;
    int m_id = IDC_STATIC;
};

class CEdit : public CWnd {};

}  // namespace oskaren::platform
