#pragma once

#include "platform/dialog/dialog.h"

namespace oskaren {

// The About box: name, version and rights notice, and how the language is chosen in its
// tooltip. It binds nothing and handles nothing of its
// own; OK, Enter, Escape and the close box end it.
class CAboutDlg : public platform::CDialog {
public:
    // Without an owner given, the application's main window owns the box.
    explicit CAboutDlg(QWidget* owner = nullptr);

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
};

}  // namespace oskaren
