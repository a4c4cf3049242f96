/*
 * Builds the About box from its template, with the main window as fallback owner, and readies the
 * images it needs.
 */
#include "app/about_dlg.h"

#include "platform/dialog/win_app.h"
#include "res/dialogs.h"
#include "res/images/images.h"

namespace oskaren {

CAboutDlg::CAboutDlg(QWidget* owner)
    : CDialog(res::AboutDialogTemplate(), owner != nullptr ? owner : platform::AfxGetMainWnd()) {
    res::InitImages();
}

void CAboutDlg::DoDataExchange(platform::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

}  // namespace oskaren
