#pragma once

// A small stand-in for the Windows dialog class library on Qt Widgets: dialogs built from
// templates, data exchange, notifications routed by a message map, the key pre-filter, control
// colours and the window's menu of system commands.

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_template/dialog_template.h"

class QMenu;
class QKeyEvent;

namespace oskaren::platform {

class CDialog;

// Win32 message numbers the key filter sees; wParam is the virtual-key code for the key
// messages and the character code for the character messages.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_DEADCHAR = 0x0103;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_SYSDEADCHAR = 0x0107;

inline constexpr unsigned VK_BACK = 0x08;
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_SPACE = 0x20;

struct MSG {
    unsigned message;
    unsigned wParam;
};

inline constexpr unsigned SC_CLOSE = 0xF060;

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// Kinds of colour query, as WM_CTLCOLOR's.
inline constexpr int CTLCOLOR_EDIT = 1;
inline constexpr int CTLCOLOR_LISTBOX = 2;
inline constexpr int CTLCOLOR_BTN = 3;
inline constexpr int CTLCOLOR_STATIC = 6;

enum class Notification { Clicked, SelChange };

inline QColor RGB(int r, int g, int b) {
    return QColor(r, g, b);
}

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

class CDataExchange {
public:
    bool m_bSaveAndValidate;  // true: controls into members (pull); false: members into controls
    CDialog* m_pDlgWnd;
};

// Check state: a push ticks the box for any value but 0, as a two-state box shows it; a pull
// gives 1 or 0.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// List index: a push of an index the list cannot show, or -1, leaves no item selected; a pull of
// no selection gives -1.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Text (UTF-8), whole and unchanged.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// Attaches the control to the object the first time; nothing afterwards.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);

// The device context of a colour query: the colours the control is to use.
class CDC {
public:
    void SetTextColor(const QColor& color) { m_textColor = color; }
    void SetBkColor(const QColor& color) { m_bkColor = color; }
    const std::optional<QColor>& TextColor() const { return m_textColor; }
    const std::optional<QColor>& BkColor() const { return m_bkColor; }

private:
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_bkColor;
};

// The window's menu of system commands. Linux windows give programs no system menu, so its
// items are offered in the window's context menu; choosing one calls OnSysCommand(id, 0).
class CMenu {
public:
    void AppendMenu(unsigned nFlags, unsigned nIDNewItem = 0, const std::string& text = {});
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    unsigned GetMenuItemID(int nPos) const;  // 0 for a separator
    std::string GetMenuString(int nPos) const;
    bool IsSeparator(int nPos) const;

private:
    friend class CDialog;
    struct Item {
        unsigned flags;
        unsigned id;
        std::string text;
    };
    std::vector<Item> m_items;
};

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
    // A user's click on a button or check box, or a user's choice in a list (also of the item
    // already selected). Base: IDOK ends with OnOK, IDCANCEL with OnCancel.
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
    bool TranslateKey(const QKeyEvent& event);
    bool FilterKey(QWidget* control, QKeyEvent* event);
    void ApplyIcons();
    void AttachControl(int nID, CWnd& object);

    friend void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);

    DialogTemplate m_template;
    std::vector<std::unique_ptr<Control>> m_controls;
    bool m_created = false;
    int m_baseUnitX = 0;
    int m_baseUnitY = 0;
    QIcon m_bigIcon;
    QIcon m_smallIcon;
    std::unique_ptr<CMenu> m_sysMenu;
    QMenu* m_contextMenu = nullptr;
    // Key filtering state: whether the base PreTranslateMessage saw the event now being
    // filtered, and the event being re-sent to its control with or without dialog handling.
    bool m_baseConsulted = false;
    const QKeyEvent* m_dispatching = nullptr;
    bool m_dispatchAllowsDialogKeys = false;
    bool m_ending = false;
};

// A message-map entry: a notification code from a control identifier to a member handler.
template <class T>
struct MessageMapEntry {
    Notification code;
    int id;
    void (T::*handler)();
};

// Runs the first handler of the map that matches; false when none does.
template <class T, std::size_t N>
bool DispatchCommand(T* self, const MessageMapEntry<T> (&map)[N], int id, Notification code) {
    for (const MessageMapEntry<T>& entry : map) {
        if (entry.code == code && entry.id == id) {
            (self->*entry.handler)();
            return true;
        }
    }
    return false;
}

// A message box modal to the application's main window, with the application's name as caption.
void AfxMessageBox(const std::string& text);

// Where the minimised window's icon would be painted: centred in the client rectangle, in
// signed arithmetic truncating toward zero, with Win32's right = left + width.
QPoint IconPaintOrigin(const QRect& client, int cx, int cy);

// Maps the template font names onto installed fonts ("宋体" onto a Song/Ming-style CJK font).
// Runs once; CDialog's constructor calls it.
void InstallFontSubstitutions();

}  // namespace oskaren::platform
