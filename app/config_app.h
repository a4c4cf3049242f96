#pragma once

#include "platform/dialog/win_app.h"

namespace oskaren {

// The application: runs the configuration window as a modal dialog and ends when it closes.
// It reads no command line and keeps no settings.
class CConfigApp : public platform::CWinApp {
public:
    // Always false: the window's modal run was the whole working life, so no event loop of
    // the application's own follows.
    bool InitInstance() override;
};

// Opens the About box over the main window; what the window's About item runs.
void ShowAboutBox();

}  // namespace oskaren
