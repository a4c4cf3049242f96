#include "app/config_app.h"

#include <QLocale>

#include "app/about_dlg.h"
#include "ui/config_dlg.h"
#include "ui/window_language.h"

namespace oskaren {

// Qt draws every control in the desktop's own style and hosts no ActiveX controls, so start-up
// has nothing to enable before the window runs.
bool CConfigApp::InitInstance() {
    // The user's locale picks the language; the window reads no setting of its own.
    InstallWindowTranslations(QLocale::system(), InstalledCatalogueFolder());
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
