/*
 * Gives the tests a twelve-control template and a dialog over it that logs what reaches it.
 * DoDataExchange ties the members to the controls in both directions: UpdateData(false) pushes
 * them out, UpdateData(true) reads them back. The handlers for commands, messages, colours and
 * system commands record first and then hand on to CDialog, unless a flag makes them answer
 * themselves. A test sets the flags before the step they affect, acts on the controls, and then
 * reads the logs.
 */
#pragma once

// A small dialog with one control of each kind, bound like the main window binds its form.

#include <QBrush>

#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/dialog.h"

namespace oskaren::platform::testing {

// These identifiers are distinct because the data exchange finds its controls by them. The label
// and the group box share IDC_STATIC, as neither is bound.
inline constexpr int ID_BUTTON = 10;
inline constexpr int ID_CHECK = 11;
inline constexpr int ID_LIST = 12;
inline constexpr int ID_EDIT = 13;
inline constexpr int ID_DISABLED_EDIT = 14;
inline constexpr int ID_HIDDEN_EDIT = 15;
inline constexpr int ID_HIDDEN_LIST = 16;
inline constexpr int ID_STATUS = 17;
inline constexpr int ID_OTHER_BUTTON = 18;
inline constexpr int ID_DISABLED_CHECK = 19;

inline DialogTemplate SampleTemplate() {
    DialogTemplate t{1, "Sample", 200, 120, "宋体", 9, true, {}, {}};
    // The order of the controls is also the Tab order that tests rely on: ID_BUTTON leads to
    // ID_CHECK, and going back from ID_EDIT skips the label and reaches ID_LIST.
    t.controls = {
        {ControlKind::PushButton, ID_BUTTON, "按钮", 10, 10, 40, 14},
        {ControlKind::CheckBox, ID_CHECK, "不滤波(即接收所有)", 60, 10, 86, 11},
        {ControlKind::DropList, ID_LIST, "", 10, 30, 60, 56},
        {ControlKind::Label, IDC_STATIC, "标签:", 80, 32, 30, 8},
        {ControlKind::Edit, ID_EDIT, "", 10, 50, 60, 14},
        {ControlKind::Edit, ID_DISABLED_EDIT, "", 80, 50, 30, 14, /*disabled=*/true},
        {ControlKind::Edit, ID_HIDDEN_EDIT, "", 120, 50, 30, 14, false, /*hidden=*/true},
        {ControlKind::DropList, ID_HIDDEN_LIST, "", 120, 30, 60, 56, true, true},
        {ControlKind::GroupBox, IDC_STATIC, "Group", 5, 70, 190, 45},
        {ControlKind::Edit, ID_STATUS, "", 10, 80, 80, 14},
        {ControlKind::PushButton, ID_OTHER_BUTTON, "Other", 100, 80, 40, 14},
        {ControlKind::CheckBox, ID_DISABLED_CHECK, "Off", 150, 80, 40, 11, true},
    };
    // Indexes count the blank first item: m_list = 2 selects "two", 3 is the last item, and
    // m_hiddenList = 1 selects "y".
    t.lists = {{ID_LIST, {"", "one", "two", "three"}}, {ID_HIDDEN_LIST, {"x", "y"}}};
    return t;
}

class SampleDialog : public CDialog {
public:
    explicit SampleDialog(const DialogTemplate& t = SampleTemplate()) : CDialog(t) {}

    // Bound values, as a form would hold them.
    int m_check = 1;
    int m_disabledCheck = 0;
    int m_list = 2;
    int m_hiddenList = 1;
    std::string m_edit = " 00 01 ";
    std::string m_disabledEdit = "0102";
    std::string m_hiddenEdit = "FF FF";
    CEdit m_statusEdit;

    std::vector<std::pair<int, Notification>> commands;
    std::vector<unsigned> sysCommands;
    std::vector<MSG> messages;
    bool withholdEnterEscape = false;
    bool colourStatus = false;
    int colourQueries = 0;
    // When false, no system command reaches the base handler, so a close request is logged and the
    // window stays.
    bool closeOnSysClose = true;
    bool initialFocus = true;

    void SysCommand(unsigned nID) { OnSysCommand(nID, 0); }

protected:
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        return initialFocus;
    }

    void DoDataExchange(CDataExchange* pDX) override {
        // This attaches the member to the control itself instead of copying a value, which lets
        // OnCtlColor recognise the control by the member's address.
        DDX_Control(pDX, ID_STATUS, m_statusEdit);
        DDX_Check(pDX, ID_CHECK, m_check);
        DDX_Check(pDX, ID_DISABLED_CHECK, m_disabledCheck);
        DDX_CBIndex(pDX, ID_LIST, m_list);
        DDX_CBIndex(pDX, ID_HIDDEN_LIST, m_hiddenList);
        DDX_Text(pDX, ID_EDIT, m_edit);
        DDX_Text(pDX, ID_DISABLED_EDIT, m_disabledEdit);
        DDX_Text(pDX, ID_HIDDEN_EDIT, m_hiddenEdit);
    }

    void OnCommand(int id, Notification code) override {
        commands.emplace_back(id, code);
        CDialog::OnCommand(id, code);
    }

    bool PreTranslateMessage(const MSG& msg) override {
        messages.push_back(msg);
        // The range keeps out messages whose wParam is not a key. Enter's WM_CHAR carries 13,
        // which equals VK_RETURN, so one comparison withholds key down, character and key up
        // alike.
        if (withholdEnterEscape && msg.message >= WM_KEYDOWN && msg.message <= 0x0108 &&
            (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
            return false;
        }
        return CDialog::PreTranslateMessage(msg);
    }

    const QBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, int nCtlColor) override {
        ++colourQueries;
        if (colourStatus && pWnd == &m_statusEdit) {
            pDC->SetTextColor(RGB(255, 0, 0));
            pDC->SetBkColor(RGB(0, 0, 0));
            // The caller gets a pointer, so the brush is a member that lives as long as the
            // dialog.
            return &m_brush;
        }
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }

    void OnSysCommand(unsigned nID, long lParam) override {
        sysCommands.push_back(nID);
        if (closeOnSysClose) {
            CDialog::OnSysCommand(nID, lParam);
        }
    }

private:
    QBrush m_brush{QColor(0, 0, 0)};
};

}  // namespace oskaren::platform::testing
