// Renders the main window into a PNG for the documentation: connected to a virtual gateway and
// showing what it read, as a user sees it after "连接" and "读出参数". Run by
// scripts/screenshot.sh on the offscreen platform; the path to write is the one argument.

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>

#include "link/serial_link.h"
#include "res/resource_ids.h"
#include "tools/virtual_gateway/gateway_ports.h"
#include "ui/config_dlg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    oskaren::tools::GatewayPorts ports;
    std::string error;
    if (ports.Add(1, {}, &error) == nullptr) {
        std::fprintf(stderr, "cannot serve a virtual gateway: %s\n", error.c_str());
        return 1;
    }

    oskaren::CConfigDlg dlg;
    dlg.Create();
    for (int id : {oskaren::res::IDC_CONNECT, oskaren::res::IDC_READ}) {
        QWidget* button = dlg.GetDlgItem(id)->Widget();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    dlg.GetDlgItem(oskaren::res::IDC_SELF_TEST)->Widget()->setFocus();
    QApplication::processEvents();

    const bool saved = dlg.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    oskaren::TheSerialLink().ClosePort();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
