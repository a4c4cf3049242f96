#pragma once

// Dialogs built from templates on Qt Widgets, as the Windows dialog class library has them: data
// exchange, notifications routed to OnCommand, the key pre-filter, control colours and the
// window's menu of system commands.

#include <QBrush>
#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/cwnd.h"
#include "platform/dialog/data_exchange.h"
#include "platform/dialog/dc.h"
#include "platform/dialog/key_filter.h"
#include "platform/dialog/menu.h"
#include "platform/dialog/message_map.h"
#include "platform/dialog/messages.h"
#include "platform/dialog_template/dialog_template.h"

class QMenu;
class QKeyEvent;

namespace oskaren::platform {

class CDialog : public QDialog {
public:
    explicit CDialog(const DialogTemplate& tmpl, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the controls on the first call and runs OnInitDialog, then runs the dialog modally
    // and returns its end code (IDOK, IDCANCEL or what EndDialog was given).
    int DoModal();
    // The same without the modal run: builds, initialises and shows the dialog (for tests and
    // modeless use). Returns false when the dialog had been created already.
    bool Create();

    bool UpdateData(bool bSaveAndValidate = true);
    // The control with that identifier, or nullptr (before creation, or an unknown id).
    CWnd* GetDlgItem(int nID);
    void SetIcon(const QIcon& icon, bool bBigIcon);
    QIcon GetIcon(bool bBigIcon) const;
    // One OK button, no icon, modal to this window; caption empty = the application's name.
    int MessageBox(const std::string& text, const std::string& caption = {});
    CMenu* GetSystemMenu(bool bRevert);
    void EndDialog(int nResult);

    // Dialog units of the dialog's font in pixels.
    QRect MapDialogRect(const QRect& dialogUnits) const;
    int BaseUnitX() const { return m_baseUnitX; }
    int BaseUnitY() const { return m_baseUnitY; }
    const DialogTemplate& Template() const { return m_template; }

protected:
    // Base: appends the template's list items, then UpdateData(false). Returning true gives the
    // focus to the first tab-stop control.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Sees every key press, release and character aimed at a control of this dialog before the
    // control does; true consumes it. A message the override does not hand to this base reaches
    // the focused control as an ordinary keystroke but never the dialog's own keyboard handling
    // (default button on Enter, cancel on Escape).
    virtual bool PreTranslateMessage(const MSG& msg);
    // A user's click on a button or check box, or a user's change of a list's selection. Base:
    // IDOK ends with OnOK, IDCANCEL with OnCancel.
    virtual void OnCommand(int nID, Notification code);
    // Base: nullptr, the default colours. A brush returned colours the control's background;
    // the text colour set on pDC colours its text. Asked when the controls are made, after
    // OnInitDialog and when the control's enabled state or the style changes; keep the brush.
    virtual const QBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, int nCtlColor);
    // Base: SC_CLOSE cancels the dialog; the rest does nothing. The close box and Alt+F4 come
    // here as SC_CLOSE.
    virtual void OnSysCommand(unsigned nID, long lParam);
    virtual void OnOK();
    virtual void OnCancel();

    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control;

    void BuildControls();
    void Initialise();
    QWidget* MakeWidget(const ControlTemplate& ctl);
    Control* FindControl(int nID);
    Control* FindControl(const QObject* widget);
    void QueryCtlColor(Control& control);
    void QueryAllCtlColors();
    void ApplyIcons();
    void AttachControl(int nID, CWnd& object);

    // Win32 leaves the focus where it was when it disables the control that has it: no
    // enabled control has it, and the next Tab goes on from that control. Qt would move it on
    // to the next control, where a Space meant for the disabled one would press it. Called by
    // CWnd::EnableWindow before it disables control, which has the focus.
    void ParkFocus(QWidget* control);

    friend void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);
    friend class CWnd;

    DialogTemplate m_template;
    std::vector<std::unique_ptr<Control>> m_controls;
    bool m_created = false;
    int m_baseUnitX = 0;
    int m_baseUnitY = 0;
    QIcon m_bigIcon;
    QIcon m_smallIcon;
    std::unique_ptr<CMenu> m_sysMenu;
    QMenu* m_contextMenu = nullptr;
    KeyFilter m_keyFilter;
    bool m_ending = false;
    QPointer<QWidget> m_parkedFocus;
};

// Where the minimised window's icon would be painted: centred in the client rectangle, in
// signed arithmetic truncating toward zero, with Win32's right = left + width.
QPoint IconPaintOrigin(const QRect& client, int cx, int cy);

}  // namespace oskaren::platform
