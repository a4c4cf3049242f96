#include "ui/config_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/dialog/announcement.h"
#include "platform/dialog/busy_cursor.h"
#include "platform/dialog/queued_input.h"
#include "res/dialogs.h"
#include "res/images/images.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "ui/about_item.h"
#include "ui/announced_line.h"
#include "ui/btr_tooltip.h"
#include "ui/filter_tooltip.h"
#include "ui/form_bindings.h"
#include "ui/port_list_tooltip.h"
#include "ui/window_language.h"

namespace oskaren {

using platform::CDataExchange;
using platform::Notification;

namespace {

// Hidden as the window opens, in this order; the initial filter mode of both ports is single.
constexpr int kDualFilterFields[] = {
    res::IDC_MASK1_A, res::IDC_MASK2_A, res::IDC_CODE1_A, res::IDC_CODE2_A,
    res::IDC_MASK1_B, res::IDC_MASK2_B, res::IDC_CODE1_B, res::IDC_CODE2_B,
};

// Key messages the dialog's own keyboard handling must never see with Enter or Escape: from
// WM_KEYDOWN up to and including 0x0108.
constexpr unsigned kLastKeyMessage = 0x0108;

QIcon LoadWindowIcon() {
    res::InitImages();
    return res::LoadMainIcon();
}

}  // namespace

CConfigDlg::CConfigDlg()
    : CDialog(TranslatedTemplate(res::ConfigDialogTemplate())),
      m_hIcon(LoadWindowIcon()),
      m_statusBrush(Qt::black),
      m_reportNews(new platform::Announcement(this)) {}

CConfigDlg::~CConfigDlg() = default;

void CConfigDlg::SetAboutBox(std::function<void()> showAboutBox) {
    m_showAboutBox = std::move(showAboutBox);
}

bool CConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    AddAboutItem(GetSystemMenu(false), res::LoadString(res::IDS_ABOUT_MENU));

    for (int id : kDualFilterFields) {
        GetDlgItem(id)->ShowWindow(platform::SW_HIDE);
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    // A screen reader names each field by its label and port; the buttons by their texts.
    for (const res::ControlNaming& naming : res::kControlNames) {
        GetDlgItem(naming.id)->Widget()->setAccessibleName(
            QString::fromStdString(res::ControlName(naming.id)));
    }
    // The two lines the handlers report in: each new text is heard where the focus is.
    for (int id : {res::IDC_STATUS, res::IDC_SELF_TEST_RESULT}) {
        AnnounceEachText(qobject_cast<QLineEdit*>(GetDlgItem(id)->Widget()),
                         QString::fromStdString(res::ControlName(id)));
    }

    new PortListToolTip(GetDlgItem(res::IDC_COM_PORT)->Widget());
    for (const auto& [btr0, btr1, baud] :
         {std::array{res::IDC_BTR0_A, res::IDC_BTR1_A, res::IDC_BAUD_A},
          std::array{res::IDC_BTR0_B, res::IDC_BTR1_B, res::IDC_BAUD_B}}) {
        new BtrToolTip(qobject_cast<QLineEdit*>(GetDlgItem(btr0)->Widget()),
                       qobject_cast<QLineEdit*>(GetDlgItem(btr1)->Widget()),
                       qobject_cast<QComboBox*>(GetDlgItem(baud)->Widget()));
    }
    const auto edit = [this](int id) { return qobject_cast<QLineEdit*>(GetDlgItem(id)->Widget()); };
    const auto list = [this](int id) { return qobject_cast<QComboBox*>(GetDlgItem(id)->Widget()); };
    const auto box = [this](int id) {
        return qobject_cast<QAbstractButton*>(GetDlgItem(id)->Widget());
    };
    for (const auto& [code, mask, code1, code2, mask1, mask2, frame, mode, receiveAll] :
         {std::array{res::IDC_CODE_A, res::IDC_MASK_A, res::IDC_CODE1_A, res::IDC_CODE2_A,
                     res::IDC_MASK1_A, res::IDC_MASK2_A, res::IDC_FRAME_A, res::IDC_FILTER_MODE_A,
                     res::IDC_NO_FILTER_A},
          std::array{res::IDC_CODE_B, res::IDC_MASK_B, res::IDC_CODE1_B, res::IDC_CODE2_B,
                     res::IDC_MASK1_B, res::IDC_MASK2_B, res::IDC_FRAME_B, res::IDC_FILTER_MODE_B,
                     res::IDC_NO_FILTER_B}}) {
        new FilterToolTip({edit(code), edit(mask), edit(code1), edit(code2), edit(mask1),
                           edit(mask2), list(frame), list(mode), box(receiveAll)});
    }
    for (const int box : {res::IDC_NO_FILTER_A, res::IDC_NO_FILTER_B}) {
        GetDlgItem(box)->Widget()->setToolTip(QString::fromStdString(res::Tr(res::NO_FILTER_TIP)));
    }
    return true;
}

void CConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    platform::DDX_Control(pDX, res::IDC_STATUS, m_statusEdit);
    for (const FormBinding& binding : FORM_BINDINGS) {
        switch (binding.kind) {
            case BindingKind::CheckState:
                platform::DDX_Check(pDX, binding.controlId, m_form.*binding.integer);
                break;
            case BindingKind::ListIndex:
                platform::DDX_CBIndex(pDX, binding.controlId, m_form.*binding.integer);
                break;
            case BindingKind::Text:
                platform::DDX_Text(pDX, binding.controlId, m_form.*binding.text);
                break;
        }
    }
}

bool CConfigDlg::PreTranslateMessage(const platform::MSG& msg) {
    // Enter would press a button and Escape would close the window; both go to the focused
    // control as ordinary keys instead.
    if (msg.message >= platform::WM_KEYDOWN && msg.message <= kLastKeyMessage &&
        (msg.wParam == platform::VK_RETURN || msg.wParam == platform::VK_ESCAPE)) {
        return false;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CConfigDlg::OnCommand(int nID, Notification code) {
    using Entry = platform::MessageMapEntry<CConfigDlg>;
    static const Entry messageMap[] = {
        {Notification::Clicked, res::IDC_READ, &CConfigDlg::OnRead},
        {Notification::Clicked, res::IDC_WRITE, &CConfigDlg::OnWrite},
        {Notification::Clicked, res::IDC_DEFAULTS, &CConfigDlg::OnDefaults},
        {Notification::Clicked, res::IDC_CONNECT, &CConfigDlg::OnConnect},
        {Notification::Clicked, res::IDC_DISCONNECT, &CConfigDlg::OnDisconnect},
        {Notification::SelChange, res::IDC_BAUD_A, &CConfigDlg::OnSelchangeBaudA},
        {Notification::SelChange, res::IDC_BAUD_B, &CConfigDlg::OnSelchangeBaudB},
        {Notification::SelChange, res::IDC_FILTER_MODE_A, &CConfigDlg::OnSelchangeFilterModeA},
        {Notification::SelChange, res::IDC_FILTER_MODE_B, &CConfigDlg::OnSelchangeFilterModeB},
        {Notification::Clicked, res::IDC_SELF_TEST, &CConfigDlg::OnSelfTest},
        {Notification::Clicked, res::IDC_NO_FILTER_A, &CConfigDlg::OnNoFilterA},
        {Notification::Clicked, res::IDC_NO_FILTER_B, &CConfigDlg::OnNoFilterB},
        {Notification::SelChange, res::IDC_FRAME_A, &CConfigDlg::OnSelchangeFrameA},
        {Notification::SelChange, res::IDC_FRAME_B, &CConfigDlg::OnSelchangeFrameB},
    };
    // These hold the window for an exchange's waits, up to half a second.
    const bool exchanges = nID == res::IDC_CONNECT || nID == res::IDC_READ ||
                           nID == res::IDC_WRITE || nID == res::IDC_SELF_TEST;
    {
        std::optional<platform::BusyCursor> busy;
        if (exchanges) {
            busy.emplace();
        }
        if (!platform::DispatchCommand(this, messageMap, nID, code)) {
            CDialog::OnCommand(nID, code);
        }
    }
    for (const QString& report : std::exchange(m_untoldReports, {})) {
        m_reportNews->Announce(report);
    }
    // A user who clicked again while an exchange held the window meant it once; and an
    // exchange queued right behind a failed one is where that one's late reply would land.
    if (exchanges) {
        platform::DiscardQueuedInput(this);
    }
}

const QBrush* CConfigDlg::OnCtlColor(platform::CDC* pDC, platform::CWnd* pWnd, int nCtlColor) {
    if (pWnd == GetDlgItem(res::IDC_STATUS)) {
        pDC->SetTextColor(platform::RGB(255, 0, 0));
        pDC->SetBkColor(platform::RGB(0, 0, 0));
        return &m_statusBrush;
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CConfigDlg::OnSysCommand(unsigned nID, long lParam) {
    if ((nID & 0xFFF0) == res::IDM_ABOUT) {
        if (m_showAboutBox) {
            m_showAboutBox();
        }
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

QPoint CConfigDlg::MinimisedIconOrigin(const QRect& client, const QSize& icon) {
    return platform::IconPaintOrigin(client, icon.width(), icon.height());
}

void CConfigDlg::paintEvent(QPaintEvent* event) {
    OnPaint(event);
}

void CConfigDlg::OnPaint(QPaintEvent* event) {
    // Linux window managers show their own picture for a minimised window and seldom let it
    // paint; should one ask, the icon goes where it always went.
    if (!isMinimized()) {
        CDialog::paintEvent(event);
        return;
    }
    const int extent = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QSize iconSize(extent, extent);
    QPainter painter(this);
    painter.drawPixmap(MinimisedIconOrigin(rect(), iconSize), m_hIcon.pixmap(iconSize));
}

int CConfigDlg::ConvertBtrTexts() {
    return oskaren::ConvertBtrTexts(m_form, *this);
}

int CConfigDlg::ConvertCodeTexts() {
    return oskaren::ConvertCodeTexts(m_form, *this);
}

int CConfigDlg::ConvertMaskTexts() {
    return oskaren::ConvertMaskTexts(m_form, *this);
}

WriteBlock CConfigDlg::BuildWriteBlock() {
    return oskaren::BuildWriteBlock(m_form, *this);
}

void CConfigDlg::PullControls() {
    UpdateData(true);
}

// The message names the field as the window labels it, quotes the text and, for one byte of
// a code or mask text, says which group, so that the user finds the one to mend among eighteen
// alike.
void CConfigDlg::ShowFormatError(FormText field, int group) {
    std::string text = res::Tr(res::kBoxBadInput);
    if (const FormBinding* binding = FindBinding(field)) {
        text += "\n" +
                res::FillIn(res::Tr(group == WHOLE_TEXT ? res::kBadInputText : res::kBadInputGroup),
                            {{"field", res::ControlName(binding->controlId)},
                             {"text", m_form.*field},
                             {"group", std::to_string(group)}});
    }
    MessageBox(text);
}

void CConfigDlg::ShowNoSelection(FormIndex field) {
    std::string text = res::Tr(res::kBoxBadInput);
    if (const FormBinding* binding = FindBinding(field)) {
        text += "\n" + res::FillIn(res::Tr(res::kBadInputNoSelection),
                                   {{"field", res::ControlName(binding->controlId)}});
    }
    MessageBox(text);
}

}  // namespace oskaren
