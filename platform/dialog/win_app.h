#pragma once

// The application object: one per program, constructed as a global before main runs.

#include <string>

class QWidget;

namespace oskaren::platform {

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up; true would run an event loop of the application's own afterwards.
    virtual bool InitInstance();
    QWidget* m_pMainWnd = nullptr;
};

// The one application object, or nullptr.
CWinApp* AfxGetApp();
QWidget* AfxGetMainWnd();
// The name of the executable file without its extension (QCoreApplication::applicationName,
// which AfxWinMain sets so).
std::string AfxGetAppName();

// A message box modal to the application's main window, with the application's name as caption.
void AfxMessageBox(const std::string& text);

// The program's main routine: makes the QApplication, names the application after the
// executable, runs InitInstance of the one application object and, if it returns true, the
// event loop. Returns the process exit code.
int AfxWinMain(int argc, char** argv);

}  // namespace oskaren::platform
