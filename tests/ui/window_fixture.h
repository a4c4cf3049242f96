#pragma once

// The real main window on the offscreen platform, driven as a user would: mouse clicks on
// buttons and list items, keys into fields. Message boxes are read and closed by their OK
// button as they open.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "platform/dialog/message_box.h"
#include "res/resource_ids.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/gateway_ports.h"
#include "ui/config_dlg.h"

namespace oskaren::test {

using tools::GatewayPorts;
using tools::ServedGateway;

struct ShownBox {
    std::string text;
    std::string caption;
};

// Opens the protected parts a test needs to reach directly.
class TestConfigDlg : public CConfigDlg {
public:
    using CConfigDlg::OnCommand;
    using CConfigDlg::OnCtlColor;
    using CConfigDlg::OnSysCommand;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ports.IsReady());
        TheSerialLink().ClosePort();
        platform::SetMessageBoxObserver([this](QMessageBox& box) {
            m_boxes.push_back({box.text().toStdString(), box.windowTitle().toStdString()});
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        m_dlg = std::make_unique<TestConfigDlg>();
        ASSERT_TRUE(m_dlg->Create());
        m_dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    }

    void TearDown() override {
        m_dlg.reset();
        platform::SetMessageBoxObserver({});
        TheSerialLink().ClosePort();
    }

    // A gateway served as COM<number>; a failure to publish it fails the test.
    ServedGateway* AddGateway(int number, tools::GatewayOptions options = {},
                              const std::optional<ParamBlock>& stored = std::nullopt) {
        std::string error;
        ServedGateway* gateway = m_ports.Add(number, std::move(options), &error, stored);
        EXPECT_NE(gateway, nullptr) << error;
        return gateway;
    }

    QWidget* Widget(int id) const { return m_dlg->GetDlgItem(id)->Widget(); }
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(Widget(id)); }
    QComboBox* List(int id) const { return qobject_cast<QComboBox*>(Widget(id)); }
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(Widget(id)); }
    QCheckBox* Check(int id) const { return qobject_cast<QCheckBox*>(Widget(id)); }

    std::string Text(int id) const { return m_dlg->GetDlgItem(id)->GetWindowText(); }
    bool Enabled(int id) const { return m_dlg->GetDlgItem(id)->IsWindowEnabled(); }
    bool Shown(int id) const { return m_dlg->GetDlgItem(id)->IsWindowVisible(); }
    std::string Status() const { return Text(res::IDC_STATUS); }

    void Click(int id) {
        QWidget* widget = Widget(id);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Drops the list down and picks the item, as a user does.
    void Choose(int id, int index) {
        QComboBox* list = List(id);
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
        const QModelIndex item = list->model()->index(index, 0);
        view->scrollTo(item);
        const QRect place = view->visualRect(item);
        ASSERT_TRUE(place.isValid()) << "item " << index << " of list " << id;
        // Pointing at the item makes it current; the popup ignores a click that follows its
        // opening too closely, so the choice is confirmed with Enter, as users also do.
        QTest::mouseMove(view->viewport(), place.center());
        if (view->currentIndex() != item) {
            view->setCurrentIndex(item);
        }
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
        ASSERT_EQ(list->currentIndex(), index);
    }

    // Clicks into the field, selects everything in it and types text over it.
    void Type(int id, const std::string& text) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            QTest::keyClicks(edit, QString::fromStdString(text));
        }
        ASSERT_EQ(edit->text().toStdString(), text);
    }

    // Declared first: the port lookup points at its private folder for the window's life.
    GatewayPorts m_ports;
    std::unique_ptr<TestConfigDlg> m_dlg;
    std::vector<ShownBox> m_boxes;
};

}  // namespace oskaren::test
