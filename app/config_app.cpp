#include "app/config_app.h"

#include "app/about_dlg.h"
#include "ui/config_dlg.h"

namespace oskaren {

// Qt draws every control in the desktop's own style and hosts no ActiveX controls, so start-up
// has nothing to enable before the window runs.
bool CConfigApp::InitInstance() {
    CConfigDlg dlg;
    dlg.SetAboutBox(ShowAboutBox);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The window is gone with this frame; nothing may reach it through the application.
    m_pMainWnd = nullptr;
    return false;
}

void ShowAboutBox() {
    CAboutDlg about;
    about.DoModal();
}

}  // namespace oskaren
