// Renders the main window into a PNG for the documentation: connected to a virtual gateway,
// showing what it read and its self-test, as a user sees it after "连接", "读出参数" and "Self
// Test". scripts/screenshot.sh runs it on a screen with a window manager, so the picture has
// the window's frame and title; on a platform without one it renders the client area alone.
// The arguments are the path to write and, optionally, the locale whose language the window
// speaks (as the program takes it from LANG), the C locale's Chinese without one.

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include "link/serial_link.h"
#include "res/resource_ids.h"
#include "tools/virtual_gateway/gateway_ports.h"
#include "ui/config_dlg.h"
#include "ui/window_language.h"

namespace {

// The picture of the window as the screen shows it, frame included, once the window manager
// has framed it; the client area alone where no manager frames windows.
QPixmap Picture(QWidget& window) {
    const bool framed =
        QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 3000);
    QApplication::processEvents();
    if (!framed) {
        return window.grab();
    }
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [LOCALE]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    oskaren::InstallWindowTranslations(
        argc == 3 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale::c(),
        QStringLiteral(OSKAREN_CATALOGUE_DIR));
    oskaren::tools::GatewayPorts ports;
    std::string error;
    if (ports.Add(1, {}, &error) == nullptr) {
        std::fprintf(stderr, "cannot serve a virtual gateway: %s\n", error.c_str());
        return 1;
    }

    oskaren::CConfigDlg dlg;
    dlg.Create();
    if (!QTest::qWaitForWindowExposed(&dlg)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    for (int id :
         {oskaren::res::IDC_CONNECT, oskaren::res::IDC_READ, oskaren::res::IDC_SELF_TEST}) {
        QWidget* button = dlg.GetDlgItem(id)->Widget();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QApplication::processEvents();

    const bool saved = Picture(dlg).save(QString::fromLocal8Bit(argv[1]), "PNG");
    oskaren::TheSerialLink().ClosePort();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
