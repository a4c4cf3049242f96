#include "app/config_app.h"

#include "app/about_dlg.h"
#include "ui/config_dlg.h"

namespace oskaren {

bool CConfigApp::InitInstance() {
    platform::AfxEnableControlContainer();
    Enable3dControls();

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
