/*
 * Registers the application object in a global pointer as it is constructed, then starts the
 * program through it. AfxWinMain therefore needs that object to exist before it is called.
 */
#include "platform/dialog/win_app.h"

#include <QApplication>
#include <QFileInfo>

#include "platform/dialog/fonts.h"
#include "platform/dialog/message_box.h"

namespace oskaren::platform {

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp() {
    g_app = this;
}

CWinApp::~CWinApp() {
    // A later object may have taken over the registration, which must then stay.
    if (g_app == this) {
        g_app = nullptr;
    }
}

bool CWinApp::InitInstance() {
    return true;
}

CWinApp* AfxGetApp() {
    return g_app;
}

QWidget* AfxGetMainWnd() {
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

std::string AfxGetAppName() {
    return QCoreApplication::applicationName().toStdString();
}

void AfxMessageBox(const std::string& text) {
    ShowMessageBox(AfxGetMainWnd(), text);
}

int AfxWinMain(int argc, char** argv) {
    QApplication application(argc, argv);
    // The executable's own file name without its extension, whatever it was started as.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // Needs the QApplication above, as it queries the font database, and comes before InitInstance
    // so that windows made there find the substitutes.
    InstallFontSubstitutions();
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    // False skips the event loop and still counts as a successful exit.
    if (!app->InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace oskaren::platform
