#pragma once

#include <QBrush>
#include <QIcon>
#include <QStringList>

#include <functional>

#include "model/config_form.h"
#include "model/hex_text.h"
#include "platform/dialog/dialog.h"

class QPaintEvent;

namespace oskaren::platform {
class Announcement;
}  // namespace oskaren::platform

namespace oskaren {

struct PortFieldIds;

// The main window: the configuration form bound to the controls of IDD_CONFIG, and the
// handlers that connect, read, write, restore defaults and self-test through the one serial
// link.
class CConfigDlg : public platform::CDialog, private HexConversionHooks {
public:
    CConfigDlg();
    ~CConfigDlg() override;

    // Opens the About box when the user chooses the About item. The application supplies it,
    // since the box belongs to the application and not to this window.
    void SetAboutBox(std::function<void()> showAboutBox);

    // Where the minimised window's icon goes in a client area of that size (pixels).
    static QPoint MinimisedIconOrigin(const QRect& client, const QSize& icon);

    // The hex conversion of a write, on this window's form and controls.
    int ConvertBtrTexts();
    int ConvertCodeTexts();
    int ConvertMaskTexts();
    WriteBlock BuildWriteBlock();

    ConfigForm m_form;
    platform::CEdit m_statusEdit;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(const platform::MSG& msg) override;
    void OnCommand(int nID, platform::Notification code) override;
    const QBrush* OnCtlColor(platform::CDC* pDC, platform::CWnd* pWnd, int nCtlColor) override;
    void OnSysCommand(unsigned nID, long lParam) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnPaint(QPaintEvent* event);

    void OnConnect();
    void OnDisconnect();
    void OnRead();
    void OnWrite();
    void OnDefaults();
    void OnSelfTest();
    void OnSelchangeBaudA();
    void OnSelchangeBaudB();
    void OnSelchangeFilterModeA();
    void OnSelchangeFilterModeB();
    void OnNoFilterA();
    void OnNoFilterB();
    void OnSelchangeFrameA();
    void OnSelchangeFrameB();

    // The twins' shared bodies; the port's controls and members come from ids.
    void ApplyBtrPreset(const PortFieldIds& port);
    void RefreshFieldSet(const PortFieldIds& port);
    void RefreshReceiveAllMask(const PortFieldIds& port);
    void RewriteForFrameFormat(const PortFieldIds& port);
    void SetItemText(int nID, const std::string& text);

    void PullControls() override;
    void ShowFormatError(FormText field, int group) override;
    void ShowNoSelection(FormIndex field) override;

    QIcon m_hIcon;
    const QBrush m_statusBrush;
    std::function<void()> m_showAboutBox;
    // Tells a screen reader each text the handlers put in the status and self-test lines,
    // a moment after the handler is done: a screen reader that is behind drops a notification
    // that comes with the many changes of a push.
    platform::Announcement* const m_reportNews;
    QStringList m_untoldReports;
};

}  // namespace oskaren
