#include <QGuiApplication>

#include "app/config_app.h"
#include "platform/serial/ending_signals.h"
#include "platform/serial/sleep.h"

// The one application object, constructed before main as the class library expects.
oskaren::CConfigApp theApp;

int main(int argc, char** argv) {
    // Wayland compositors pair the window with its desktop entry, and so its icon, by this name.
    QGuiApplication::setDesktopFileName("io.github.oskaren.oskaren");
    // The exchanges' fixed waits then end on time, not up to the default slack late.
    oskaren::platform::UseFineTimerSlack();
    // SIGTERM, SIGHUP and Ctrl+C would otherwise leave the port's UUCP lock file behind.
    oskaren::platform::OwnEndingSignals();
    // Hands argc and argv only to Qt, which takes its own platform options from them; the
    // program itself reads no option.
    return oskaren::platform::AfxWinMain(argc, argv);
}
