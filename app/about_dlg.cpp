#include "app/about_dlg.h"

#include "platform/dialog/win_app.h"
#include "res/dialogs.h"
#include "res/images/images.h"
#include "res/texts.h"
#include "ui/window_language.h"

namespace oskaren {

CAboutDlg::CAboutDlg(QWidget* owner)
    : CDialog(TranslatedTemplate(res::AboutDialogTemplate()),
              owner != nullptr ? owner : platform::AfxGetMainWnd()) {
    res::InitImages();
    // Said where it takes no room: the box keeps its four controls in either language.
    const QString language = QString::fromStdString(res::Tr(res::kAboutLanguage));
    setToolTip(language);
    setAccessibleDescription(language);
}

void CAboutDlg::DoDataExchange(platform::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

}  // namespace oskaren
