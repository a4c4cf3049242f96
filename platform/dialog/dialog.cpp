#include "platform/dialog/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

#include "platform/dialog/accessible_list.h"
#include "platform/dialog/dialog_style.h"
#include "platform/dialog/fonts.h"
#include "platform/dialog/left_text_check_box.h"
#include "platform/dialog/list_choice.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/picture.h"
#include "platform/dialog/win_app.h"

namespace oskaren::platform {

// One template entry with its widget and the handle given out for it. As handle may point at own
// inside the same object, the object must not move; m_controls therefore holds it by unique_ptr
// and can grow freely.
struct CDialog::Control {
    ControlTemplate tmpl;
    QWidget* widget = nullptr;
    CWnd own;             // the handle until a control object is attached
    CWnd* handle = &own;  // what GetDlgItem gives
    // What the last colour query applied, so an unchanged answer leaves the palette alone.
    bool coloured = false;
    // The colour and brush mean something just while coloured is true.
    std::optional<QColor> textColor;
    QBrush brush;
};

namespace {

// Win32's MulDiv: rounds half away from zero.
int MulDiv(int number, int numerator, int denominator) {
    // The product is taken in 64 bits so that it cannot overflow an int. 7 * 6 / 4 is 10.5: (42 +
    // 2) / 4 gives 11, and for -7 the result is (-42 - 2) / 4 = -11. The denominator must be
    // positive.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// A disabled edit field asks as a static control, so its kind changes with its enabled state;
// eventFilter asks again on EnabledChange for that reason. Check boxes, labels, group boxes and
// pictures take the default branch.
int CtlColorKind(const ControlTemplate& tmpl, const QWidget& widget) {
    switch (tmpl.kind) {
        case ControlKind::Edit:
            return widget.isEnabled() ? CTLCOLOR_EDIT : CTLCOLOR_STATIC;
        case ControlKind::DropList:
            return CTLCOLOR_LISTBOX;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return CTLCOLOR_BTN;
        default:
            return CTLCOLOR_STATIC;
    }
}

}  // namespace

CDialog::CDialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent),
      m_template(tmpl),
      m_keyFilter([this](const MSG& msg) { return PreTranslateMessage(msg); }) {
    InstallFontSubstitutions();
    InstallDialogStyle();
    InstallAccessibleInterfaces();
    QFont font(InstalledFace(QString::fromStdString(m_template.fontName)));
    font.setPointSize(m_template.fontPointSize);
    setFont(font);

    // The original platform's dialog base units: the mean width of the 52 Latin letters and
    // the font's height.
    const QFontMetrics metrics(font, this);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseUnitX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseUnitY = metrics.height();

    setWindowTitle(QString::fromStdString(m_template.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_template.minimizeBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
    setFixedSize(MapDialogRect(QRect(0, 0, m_template.cx, m_template.cy)).size());
}

CDialog::~CDialog() {
    // Attached control objects belong to the derived class, which is gone by now.
    for (auto& control : m_controls) {
        control->handle = &control->own;
    }
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// Position and size are rounded separately: with a base width of 7, x = 10 and width 50 become 18
// and 88, ending at 106, although 60 units alone map to 105.
QRect CDialog::MapDialogRect(const QRect& dialogUnits) const {
    return QRect(MulDiv(dialogUnits.x(), m_baseUnitX, 4), MulDiv(dialogUnits.y(), m_baseUnitY, 8),
                 MulDiv(dialogUnits.width(), m_baseUnitX, 4),
                 MulDiv(dialogUnits.height(), m_baseUnitY, 8));
}

QWidget* CDialog::MakeWidget(const ControlTemplate& ctl) {
    const QString text = QString::fromStdString(ctl.text);
    const QRect rect = MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy));
    const int id = ctl.id;
    QWidget* widget = nullptr;
    switch (ctl.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, this);
            // Only the template's default button reacts to Enter; no button becomes a default
            // by taking the focus.
            button->setAutoDefault(false);
            button->setDefault(ctl.kind == ControlKind::DefPushButton);
            connect(button, &QPushButton::clicked, this,
                    [this, id] { OnCommand(id, Notification::Clicked); });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new LeftTextCheckBox(text, this);
            // Qt emits clicked for a user's click but not for setChecked, so a push by DDX_Check
            // does not come back as a command.
            connect(box, &QCheckBox::clicked, this,
                    [this, id] { OnCommand(id, Notification::Clicked); });
            widget = box;
            break;
        }
        case ControlKind::DropList: {
            QComboBox* list =
                NewDropList(this, [this, id] { OnCommand(id, Notification::SelChange); });
            list->setEditable(false);
            // DialogStyle drops it down below the field, as tall as the template says.
            const int fieldHeight = list->sizeHint().height();
            const int itemHeight = QFontMetrics(font()).height() + 2;
            // The template's height covers the field and its dropped list together. For a height
            // of 120, a field of 24 and items of 18, 96 / 18 gives 5 visible items. The lower
            // bound of 1 covers a template height that leaves no room for an item.
            list->setMaxVisibleItems(std::max(1, (rect.height() - fieldHeight) / itemHeight));
            list->setGeometry(rect.x(), rect.y(), rect.width(), fieldHeight);
            widget = list;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(this);
            edit->setFrame(true);
            widget = edit;
            break;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(text, this);
            // QLabel would otherwise guess the format and could take text with angle brackets for
            // markup.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, this);
            break;
        case ControlKind::Picture:
        case ControlKind::Icon: {
            auto* label = new QLabel(this);
            // The label's size below is in device-independent pixels: a pixmap 64 pixels wide with
            // a ratio of 2 makes it 32 wide. If no picture was loaded, the label keeps the
            // template's size.
            const QPixmap pixmap =
                LoadPicture(QString::fromStdString(ctl.image), devicePixelRatioF());
            label->setPixmap(pixmap);
            // A picture's text is what a screen reader calls it.
            if (!text.isEmpty()) {
                label->setAccessibleName(text);
            }
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Shown at its own size from the rectangle's top-left corner.
            label->setGeometry(
                QRect(rect.topLeft(),
                      pixmap.isNull() ? rect.size() : pixmap.deviceIndependentSize().toSize()));
            widget = label;
            break;
        }
    }
    // Drop-down lists and pictures have set their own geometry above; the template's rectangle
    // would stretch the list's field over its drop-down area and undo the picture's own size.
    if (ctl.kind != ControlKind::DropList && ctl.kind != ControlKind::Picture &&
        ctl.kind != ControlKind::Icon) {
        widget->setGeometry(rect);
    }
    // Static controls let clicks through to what lies under them, as on the original
    // platform: a group box created before its contents lies above them.
    if (ctl.kind == ControlKind::Label || ctl.kind == ControlKind::GroupBox ||
        ctl.kind == ControlKind::Picture || ctl.kind == ControlKind::Icon) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return widget;
}

void CDialog::BuildControls() {
    m_created = true;
    for (const ControlTemplate& ctl : m_template.controls) {
        auto control = std::make_unique<Control>();
        control->tmpl = ctl;
        control->widget = MakeWidget(ctl);
        control->own.m_widget = control->widget;
        control->own.m_id = ctl.id;
        if (ctl.disabled) {
            control->widget->setEnabled(false);
        }
        if (ctl.hidden) {
            control->widget->hide();
        }
        // Installed after the starting state is set, so disabling a control here causes no colour
        // query; the one at the end covers them all.
        control->widget->installEventFilter(this);
        m_controls.push_back(std::move(control));
    }
    // Template order is z-order with the first control on top; Qt stacks the last created
    // on top, so a group box would cover the controls inside it.
    for (auto& control : m_controls) {
        // Each call puts its widget below all the others, so A, B, C ends with A on top and C at
        // the bottom. Only the stacking changes; the tab order stays that of creation.
        control->widget->lower();
    }
    // This comes before OnInitDialog, so an OnCtlColor override must cope with being asked before
    // anything set up there exists. Objects bound by DDX_Control during initialisation are not
    // attached yet either.
    QueryAllCtlColors();
}

// OnInitDialog returns false when it has placed the focus itself; the search for a first control
// is then skipped.
void CDialog::Initialise() {
    if (OnInitDialog()) {
        for (auto& control : m_controls) {
            QWidget* widget = control->widget;
            // The dialog is not on screen yet, so isVisible would be false for every control;
            // isHidden tells whether the control itself was hidden.
            if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() &&
                !widget->isHidden()) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // OnInitDialog may have changed what OnCtlColor bases its answers on.
    QueryAllCtlColors();
}

bool CDialog::Create() {
    if (m_created) {
        return false;
    }
    BuildControls();
    Initialise();
    show();
    return true;
}

int CDialog::DoModal() {
    // Without a parent, the application's main window owns the dialog (centred over it).
    QWidget* mainWindow = AfxGetMainWnd();
    if (parentWidget() == nullptr && mainWindow != nullptr && mainWindow != this) {
        // Passing the flags keeps the dialog a window of its own; setParent with the parent alone
        // would turn it into a child widget inside the main window.
        setParent(mainWindow, windowFlags());
    }
    // On a later run the controls keep their contents and OnInitDialog is not called again.
    if (!m_created) {
        BuildControls();
        Initialise();
    }
    // The previous run left this true, and closeEvent would then accept the close box without
    // asking OnSysCommand.
    m_ending = false;
    return exec();
}

bool CDialog::OnInitDialog() {
    // Entries whose control is missing or is not a drop-down list are passed over.
    for (const ListData& list : m_template.lists) {
        CWnd* control = GetDlgItem(list.controlId);
        auto* box = control != nullptr ? qobject_cast<QComboBox*>(control->Widget()) : nullptr;
        if (box == nullptr) {
            continue;
        }
        for (const std::string& item : list.items) {
            box->addItem(QString::fromStdString(item));
        }
    }
    // The lists must be filled first: DDX_CBIndex turns an index beyond the item count into -1, so
    // pushing 2 into an empty list would leave nothing selected.
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// The same DoDataExchange serves both directions; the flag in dx tells each DDX call which way to
// copy.
bool CDialog::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx{bSaveAndValidate, this};
    DoDataExchange(&dx);
    return true;
}

// If several controls share an id, the first in template order is found and the others cannot be
// reached by id.
CDialog::Control* CDialog::FindControl(int nID) {
    for (auto& control : m_controls) {
        if (control->tmpl.id == nID) {
            return control.get();
        }
    }
    return nullptr;
}

CDialog::Control* CDialog::FindControl(const QObject* widget) {
    for (auto& control : m_controls) {
        if (control->widget == widget) {
            return control.get();
        }
    }
    return nullptr;
}

// The pointer belongs to the dialog or to the attached object's owner, not to the caller. One
// fetched before an attachment still reaches the widget, because own keeps its link.
CWnd* CDialog::GetDlgItem(int nID) {
    Control* control = FindControl(nID);
    return control != nullptr ? control->handle : nullptr;
}

// Does nothing for an unknown id or for a control that already has an object, so the first
// attachment stands. The object is not owned here and must live as long as the dialog uses it.
void CDialog::AttachControl(int nID, CWnd& object) {
    Control* control = FindControl(nID);
    if (control == nullptr || control->handle != &control->own) {
        return;
    }
    object.m_widget = control->widget;
    object.m_id = nID;
    control->handle = &object;
    // An override may choose its colours by the handle it is given, and that has just changed.
    QueryCtlColor(*control);
}

void CDialog::SetIcon(const QIcon& icon, bool bBigIcon) {
    (bBigIcon ? m_bigIcon : m_smallIcon) = icon;
    ApplyIcons();
}

QIcon CDialog::GetIcon(bool bBigIcon) const {
    return bBigIcon ? m_bigIcon : m_smallIcon;
}

void CDialog::ApplyIcons() {
    // Qt keeps one window icon with several sizes: the small icon gives the title-bar sizes,
    // the big one the larger ones.
    QIcon combined;
    // A small icon with sizes 16 and 32 and a big one with 16, 32 and 48 give 16 from the small
    // icon and 32 and 48 from the big one.
    for (const QSize& size : m_smallIcon.availableSizes()) {
        if (size.width() <= 16) {
            combined.addPixmap(m_smallIcon.pixmap(size));
        }
    }
    for (const QSize& size : m_bigIcon.availableSizes()) {
        if (size.width() > 16) {
            combined.addPixmap(m_bigIcon.pixmap(size));
        }
    }
    // Neither icon had a size on its own side of the limit, as when just a small icon of 32 pixels
    // is set. One is then used whole, the big one first.
    if (combined.isNull()) {
        combined = m_bigIcon.isNull() ? m_smallIcon : m_bigIcon;
    }
    setWindowIcon(combined);
}

int CDialog::MessageBox(const std::string& text, const std::string& caption) {
    return ShowMessageBox(this, text, caption);
}

// The menu is made on the first request and stays owned by the dialog. Reverting deletes it, so
// pointers returned earlier become invalid, and contextMenuEvent shows nothing until items are
// added to a new one.
CMenu* CDialog::GetSystemMenu(bool bRevert) {
    if (bRevert) {
        m_sysMenu.reset();
        return nullptr;
    }
    if (!m_sysMenu) {
        m_sysMenu = std::make_unique<CMenu>();
    }
    return m_sysMenu.get();
}

void CDialog::EndDialog(int nResult) {
    // Set before done, so that a close event arriving from here on is accepted and does not start
    // another cancel.
    m_ending = true;
    QDialog::done(nResult);
}

void CDialog::OnCommand(int nID, Notification code) {
    if (code != Notification::Clicked) {
        return;
    }
    if (nID == IDOK) {
        OnOK();
    } else if (nID == IDCANCEL) {
        OnCancel();
    }
}

void CDialog::OnOK() {
    // The pull comes before the end, so the bound members hold the user's input when DoModal
    // returns. OnCancel makes no pull and leaves them as the last exchange set them.
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::accept() {
    OnOK();
}

// QDialog calls this on Escape, so overrides of OnCancel see that key too. EndDialog uses done,
// not accept or reject, which would lead back here without end.
void CDialog::reject() {
    OnCancel();
}

void CDialog::OnSysCommand(unsigned nID, long) {
    // Windows uses the low four bits of a system command itself, so they are masked out: 0xF063
    // compares as 0xF060.
    if ((nID & 0xFFF0) == SC_CLOSE) {
        OnCancel();
    }
}

void CDialog::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        event->accept();
        return;
    }
    // The close box and Alt+F4 are the system command Close; it decides whether to end.
    event->ignore();
    // The event has been refused, so the window stays open unless the handler ends the dialog. An
    // override that keeps SC_CLOSE from the base can thus hold it open.
    OnSysCommand(SC_CLOSE, 0);
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_sysMenu || m_sysMenu->m_items.empty()) {
        event->ignore();
        return;
    }
    if (m_contextMenu != nullptr) {
        // Deletion waits for the event loop, since the old menu may still be closing or running
        // its handler.
        m_contextMenu->deleteLater();
    }
    // Built anew at each request, so later changes to the system menu's items show up.
    m_contextMenu = new QMenu(this);
    for (const CMenu::Item& item : m_sysMenu->m_items) {
        if ((item.flags & MF_SEPARATOR) != 0) {
            m_contextMenu->addSeparator();
        } else {
            QAction* action = m_contextMenu->addAction(QString::fromStdString(item.text));
            action->setData(item.id);
        }
    }
    connect(m_contextMenu, &QMenu::triggered, this,
            [this](QAction* action) { OnSysCommand(action->data().toUInt(), 0); });
    // popup returns at once, so the menu has to outlive this call; the dialog is its parent and
    // the member tracks it for replacement.
    m_contextMenu->popup(event->globalPos());
    event->accept();
}

const QBrush* CDialog::OnCtlColor(CDC*, CWnd*, int) {
    return nullptr;
}

// Asks OnCtlColor for one control and applies the answer. The brush decides: without one, a text
// colour set on dc is ignored and the defaults return.
void CDialog::QueryCtlColor(Control& control) {
    CDC dc;
    const QBrush* brush =
        OnCtlColor(&dc, control.handle, CtlColorKind(control.tmpl, *control.widget));
    QWidget* widget = control.widget;
    if (brush == nullptr) {
        if (control.coloured) {
            // An empty palette sets no roles, so the control inherits its colours again. A control
            // that was not coloured is left alone.
            widget->setPalette(QPalette());
            widget->setAutoFillBackground(false);
            control.coloured = false;
        }
        return;
    }
    // The brush is compared by value with a stored copy, so an override may return the same object
    // with a changed colour and the change is noticed.
    if (control.coloured && control.textColor == dc.TextColor() && control.brush == *brush) {
        return;
    }
    // Only the roles set here resolve; the others stay inherited. Qt paints no separate cell
    // behind each character, so the brush is the whole background.
    QPalette palette;
    if (dc.TextColor()) {
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            palette.setColor(role, *dc.TextColor());
        }
    }
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        palette.setBrush(role, *brush);
    }
    widget->setPalette(palette);
    // A line edit paints its own background from Base. A label, for one, paints none, so Qt must
    // fill it from the Window role.
    widget->setAutoFillBackground(control.tmpl.kind != ControlKind::Edit);
    control.coloured = true;
    control.textColor = dc.TextColor();
    control.brush = *brush;
}

void CDialog::QueryAllCtlColors() {
    for (auto& control : m_controls) {
        QueryCtlColor(*control);
    }
}

bool CDialog::PreTranslateMessage(const MSG&) {
    // The dialog's own handling (default button, cancel) acts after the focused control has
    // had the key; see keyPressEvent.
    m_keyFilter.LetDialogHandle();
    return false;
}

bool CDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A key that m_keyFilter is delivering has been through the filter and goes on to the
            // control; filtering it again would repeat without end. For a new key, returning true
            // stops Qt's own delivery, as FilterControlKey has taken it over.
            if (!m_keyFilter.IsDelivering(event)) {
                if (Control* control = FindControl(watched)) {
                    m_keyFilter.FilterControlKey(this, control->widget,
                                                 static_cast<QKeyEvent*>(event));
                    return true;
                }
            }
            break;
        case QEvent::EnabledChange:
        case QEvent::StyleChange:
        case QEvent::ApplicationPaletteChange:
            if (Control* control = FindControl(watched)) {
                QueryCtlColor(*control);
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

// With the dialog itself focused, no control reacts to keys. The guarded pointer becomes null if
// the parked control is deleted.
void CDialog::ParkFocus(QWidget* control) {
    m_parkedFocus = control;
    setFocus(Qt::OtherFocusReason);
}

bool CDialog::focusNextPrevChild(bool next) {
    // The focus was parked on the dialog when its control was disabled: Tab goes on from
    // that control's place in the tab order, as it would from the control itself.
    if (m_parkedFocus != nullptr && focusWidget() == this) {
        QWidget* const from = m_parkedFocus;
        m_parkedFocus = nullptr;
        // The focus chain is a ring, so the walk ends on coming back to the start, and Qt's own
        // handling then takes over. With A, disabled B, hidden C and D in the chain, Tab from B
        // reaches D and Shift+Tab reaches A.
        for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (w != this && isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0 &&
                w->isEnabled() && w->isVisibleTo(this)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QDialog::focusNextPrevChild(next);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    if (m_keyFilter.IsDelivering(event)) {
        // Came up from a control that left it alone.
        if (m_keyFilter.DeliveryLetsDialogHandle()) {
            QDialog::keyPressEvent(event);
        } else {
            // QDialog::keyPressEvent would press the default button on Enter or reject on Escape,
            // so a key held back from the dialog must not get there.
            event->ignore();
        }
        return;
    }
    // Aimed at the dialog itself (no control has the focus).
    switch (m_keyFilter.FilterDialogKey(*event)) {
        case KeyFilter::Outcome::Consumed:
            event->accept();
            break;
        case KeyFilter::Outcome::DialogHandles:
            QDialog::keyPressEvent(event);
            break;
        case KeyFilter::Outcome::Withheld:
            event->ignore();
            break;
    }
}

void CDialog::keyReleaseEvent(QKeyEvent* event) {
    // The delivery test comes first, so a release that a control passed up is not filtered a
    // second time. Other outcomes than Consumed need no separate handling, as QDialog gives
    // releases no meaning of its own.
    if (!m_keyFilter.IsDelivering(event) &&
        m_keyFilter.FilterDialogKey(*event) == KeyFilter::Outcome::Consumed) {
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

QPoint IconPaintOrigin(const QRect& client, int cx, int cy) {
    // Win32 rectangles end one past the last pixel: right - left is the width.
    const int width = client.width();
    const int height = client.height();
    // A client 100 wide and an icon of 32 give 69 / 2 = 34. For a client of 20 the result is -11 /
    // 2 = -5, so the icon overhangs the edge.
    return QPoint((width - cx + 1) / 2, (height - cy + 1) / 2);
}

}  // namespace oskaren::platform
