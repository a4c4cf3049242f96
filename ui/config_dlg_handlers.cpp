// CConfigDlg's handlers, declared in config_dlg.h; apart so that the window's set-up reads alone.

#include <QLineEdit>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "model/btr_presets.h"
#include "platform/dialog/announcement.h"
#include "platform/dialog/win_app.h"
#include "platform/serial/serial_device.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "ui/announced_line.h"
#include "ui/config_dlg.h"
#include "ui/port_words.h"

namespace oskaren {

// What sets port A's twin handlers apart from port B's: the port's controls and members.
struct PortFieldIds {
    int ConfigForm::*baudIndex;
    int ConfigForm::*filterMode;
    int ConfigForm::*noFilter;
    std::string ConfigForm::*code;
    std::string ConfigForm::*mask;
    std::string ConfigForm::*code1;
    std::string ConfigForm::*code2;
    std::string ConfigForm::*mask1;
    std::string ConfigForm::*mask2;
    int btr0Id, btr1Id;
    int codeId, maskId;
    int code1Id, code2Id, mask1Id, mask2Id;
};

namespace {

constexpr char kMaskReceiveAll[] = "FF FF FF FF";
constexpr char kMaskReceiveAllDual[] = "FF FF";
constexpr char kMaskReceiveNone[] = "00 00 00 00";
constexpr char kMaskReceiveNoneDual[] = "00 00";
constexpr char kCodeFrameFormat[] = "00 00 00 01";
constexpr char kCodeFrameFormatDual[] = "00 01";

constexpr PortFieldIds kPortA{
    &ConfigForm::m_baudIndexA, &ConfigForm::m_filterModeA,
    &ConfigForm::m_noFilterA,  &ConfigForm::m_codeA,
    &ConfigForm::m_maskA,      &ConfigForm::m_code1A,
    &ConfigForm::m_code2A,     &ConfigForm::m_mask1A,
    &ConfigForm::m_mask2A,     res::IDC_BTR0_A,
    res::IDC_BTR1_A,           res::IDC_CODE_A,
    res::IDC_MASK_A,           res::IDC_CODE1_A,
    res::IDC_CODE2_A,          res::IDC_MASK1_A,
    res::IDC_MASK2_A,
};

constexpr PortFieldIds kPortB{
    &ConfigForm::m_baudIndexB, &ConfigForm::m_filterModeB,
    &ConfigForm::m_noFilterB,  &ConfigForm::m_codeB,
    &ConfigForm::m_maskB,      &ConfigForm::m_code1B,
    &ConfigForm::m_code2B,     &ConfigForm::m_mask1B,
    &ConfigForm::m_mask2B,     res::IDC_BTR0_B,
    res::IDC_BTR1_B,           res::IDC_CODE_B,
    res::IDC_MASK_B,           res::IDC_CODE1_B,
    res::IDC_CODE2_B,          res::IDC_MASK1_B,
    res::IDC_MASK2_B,
};

}  // namespace

void CConfigDlg::SetItemText(int nID, const std::string& text) {
    platform::CWnd* item = GetDlgItem(nID);
    const bool again = item->GetWindowText() == text;
    item->SetWindowText(text);
    if (nID != res::IDC_STATUS && nID != res::IDC_SELF_TEST_RESULT) {
        return;
    }
    // An outcome that repeats the last one changes no text and so no name, yet the user must
    // hear it as well.
    if (again) {
        AnnounceAgain(qobject_cast<QLineEdit*>(item->Widget()));
    }
    m_untoldReports.append(QString::fromStdString(text));
}

void CConfigDlg::OnConnect() {
    UpdateData(true);
    platform::SerialOpenResult failure;
    // Under the program's own words, the device and the reason, which on Linux is often a
    // missing adapter, another program or the dialout group.
    const auto showOpenFailure = [this, &failure] {
        platform::AfxMessageBox(res::Tr(res::kBoxPortOpenFailed) + "\n" +
                                DescribePortOpenFailure(m_form.m_comPortIndex, failure));
    };
    if (TheSerialLink().OpenPort(m_form.m_comPortIndex, GATEWAY_BAUD_RATE, &failure) != 1) {
        showOpenFailure();
        return;
    }
    const bool acknowledged = ProbeGateway(TheSerialLink());
    // The search for another program on the port ran during the probe's wait; one it found
    // makes this an open that failed, as if the port had refused.
    if (TheSerialLink().ConfirmOpen(&failure) != 1) {
        showOpenFailure();
        return;
    }
    if (acknowledged) {
        SetItemText(res::IDC_STATUS, res::Tr(res::kStatusConnectOk));
        GetDlgItem(res::IDC_DISCONNECT)->EnableWindow(true);
        GetDlgItem(res::IDC_CONNECT)->EnableWindow(false);
        GetDlgItem(res::IDC_WRITE)->EnableWindow(true);
        GetDlgItem(res::IDC_READ)->EnableWindow(true);
        GetDlgItem(res::IDC_DEFAULTS)->EnableWindow(true);
        return;
    }
    SetItemText(res::IDC_STATUS, res::Tr(res::kStatusConnectFailed));
    // Left open, the link would stay on this port, and the next Connect would report on it
    // whatever port the user had chosen by then.
    TheSerialLink().ClosePort();
}

void CConfigDlg::OnDisconnect() {
    TheSerialLink().ClosePort();
    SetItemText(res::IDC_STATUS, res::Tr(res::kStatusDisconnected));
    GetDlgItem(res::IDC_DISCONNECT)->EnableWindow(false);
    GetDlgItem(res::IDC_CONNECT)->EnableWindow(true);
}

void CConfigDlg::OnRead() {
    ParamBlock block{};
    if (!ReadParamBlock(TheSerialLink(), block)) {
        SetItemText(res::IDC_STATUS, res::Tr(res::kStatusReadFailed));
        return;
    }
    m_form.FillFromBlock(block);
    SetItemText(res::IDC_STATUS, res::Tr(res::kStatusReadOk));
    UpdateData(false);
    OnSelchangeFilterModeA();
    OnSelchangeFilterModeB();
}

void CConfigDlg::OnWrite() {
    UpdateData(true);
    TheSerialLink().PurgeAll();
    // A text that does not spell its field, or a list that shows nothing, sends nothing: the
    // gateway would otherwise take a value the user never saw.
    const WriteBlock toWrite = BuildWriteBlock();
    const bool written =
        toWrite.block.has_value() && WriteParamBlock(TheSerialLink(), *toWrite.block);
    SetItemText(res::IDC_STATUS, res::Tr(written ? res::kStatusWriteOk : res::kStatusWriteFailed));
}

void CConfigDlg::OnDefaults() {
    m_form.SetDefaults();
    UpdateData(false);
    OnSelchangeFilterModeA();
    OnSelchangeFilterModeB();
}

void CConfigDlg::OnSelfTest() {
    const SelfTestStatus status = RunSelfTest(TheSerialLink());
    std::string line;
    if (status.replied) {
        line = res::Tr(status.channelAOk ? res::kSelfTestChannelAOk : res::kSelfTestChannelAFault) +
               res::Tr(status.channelBOk ? res::kSelfTestChannelBOk : res::kSelfTestChannelBFault);
    } else {
        line = res::Tr(res::kSelfTestNoStatus);
    }
    SetItemText(res::IDC_SELF_TEST_RESULT, line);
}

void CConfigDlg::OnSelchangeBaudA() {
    ApplyBtrPreset(kPortA);
}

void CConfigDlg::OnSelchangeBaudB() {
    ApplyBtrPreset(kPortB);
}

void CConfigDlg::OnSelchangeFilterModeA() {
    RefreshFieldSet(kPortA);
}

void CConfigDlg::OnSelchangeFilterModeB() {
    RefreshFieldSet(kPortB);
}

void CConfigDlg::OnNoFilterA() {
    RefreshReceiveAllMask(kPortA);
}

void CConfigDlg::OnNoFilterB() {
    RefreshReceiveAllMask(kPortB);
}

void CConfigDlg::OnSelchangeFrameA() {
    OnNoFilterA();
    RewriteForFrameFormat(kPortA);
}

void CConfigDlg::OnSelchangeFrameB() {
    OnNoFilterB();
    RewriteForFrameFormat(kPortB);
}

void CConfigDlg::ApplyBtrPreset(const PortFieldIds& port) {
    UpdateData(true);
    const BtrPreset preset = LookupBtrPreset(m_form.*port.baudIndex);
    SetItemText(port.btr0Id, std::string(preset.btr0));
    SetItemText(port.btr1Id, std::string(preset.btr1));
}

void CConfigDlg::RefreshFieldSet(const PortFieldIds& port) {
    UpdateData(true);
    const std::array<int, 6> hideOrder = {port.maskId,  port.codeId,  port.mask1Id,
                                          port.mask2Id, port.code1Id, port.code2Id};
    const bool single = m_form.*port.filterMode == FILTER_SINGLE;
    // Dual filter, and also a list with no selection, shows the dual set.
    const std::vector<int> showOrder =
        single ? std::vector<int>{port.codeId, port.maskId}
               : std::vector<int>{port.mask1Id, port.mask2Id, port.code1Id, port.code2Id};
    // Hiding a field and showing it again shows nothing new; only a focus inside the fields
    // sees it, since hiding moves the focus on. With the focus elsewhere, the fields that stay
    // are left as they are.
    QWidget* focus = focusWidget();
    const bool focusInFields = std::any_of(hideOrder.begin(), hideOrder.end(), [&](int id) {
        return GetDlgItem(id)->Widget() == focus;
    });
    for (int id : hideOrder) {
        const bool staysShown =
            std::find(showOrder.begin(), showOrder.end(), id) != showOrder.end();
        if (focusInFields || !staysShown) {
            GetDlgItem(id)->ShowWindow(platform::SW_HIDE);
        }
    }
    for (int id : showOrder) {
        GetDlgItem(id)->ShowWindow(platform::SW_SHOW);
    }
    if (single) {
        SetItemText(port.codeId, m_form.*port.code);
        SetItemText(port.maskId, m_form.*port.mask);
        return;
    }
    SetItemText(port.code1Id, m_form.*port.code1);
    SetItemText(port.code2Id, m_form.*port.code2);
    SetItemText(port.mask1Id, m_form.*port.mask1);
    SetItemText(port.mask2Id, m_form.*port.mask2);
}

void CConfigDlg::RefreshReceiveAllMask(const PortFieldIds& port) {
    UpdateData(true);
    const bool receiveAll = m_form.*port.noFilter == 1;
    if (m_form.*port.filterMode == FILTER_SINGLE) {
        SetItemText(port.maskId, receiveAll ? kMaskReceiveAll : kMaskReceiveNone);
        return;
    }
    const char* dualMask = receiveAll ? kMaskReceiveAllDual : kMaskReceiveNoneDual;
    SetItemText(port.mask1Id, dualMask);
    SetItemText(port.mask2Id, dualMask);
}

void CConfigDlg::RewriteForFrameFormat(const PortFieldIds& port) {
    UpdateData(true);
    if (m_form.*port.filterMode == FILTER_SINGLE) {
        SetItemText(port.codeId, kCodeFrameFormat);
        return;
    }
    SetItemText(port.code1Id, kCodeFrameFormatDual);
    SetItemText(port.code2Id, kCodeFrameFormatDual);
}

}  // namespace oskaren
