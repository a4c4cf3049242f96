// The application shell: start-up, the About item in the window's context menu, the About box
// and how each way of closing it works.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/config_app.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "ui/about_item.h"
#include "ui/config_dlg.h"

namespace oskaren::test {
namespace {

// Runs action once a modal dialog of type T is on screen; polls, since it opens inside a call
// that does not return until it closes.
template <class T>
void WhenModal(std::function<void(T&)> action) {
    // Without a parent, the timer has to free itself. It holds its own copy of action, but
    // whatever action captures by reference must live until it has run.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before action runs, because action may process events itself and a live timer
        // would then start it again. deleteLater is used since the timer is still emitting its
        // signal.
        timer->stop();
        timer->deleteLater();
        action(*dialog);
    });
    timer->start(10);
}

std::vector<std::string> LabelTexts(const QWidget& dialog) {
    std::vector<std::string> texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.push_back(label->text().toStdString());
        }
    }
    return texts;
}

// Right-clicks the window's background and picks the About item by its mnemonic.
void ChooseAboutFromContextMenu(QWidget& window) {
    const QPoint spot(5, window.height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, spot, window.mapToGlobal(spot));
    // Returns only when the handler does, so the menu must open without blocking; otherwise the
    // key press below would never be reached.
    QApplication::sendEvent(&window, &event);
    QMenu* menu = nullptr;
    // A failed ASSERT leaves only this function. The caller carries on and fails when it waits for
    // the box.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QMenu* candidate : window.findChildren<QMenu*>()) {
            if (candidate->isVisible()) {
                menu = candidate;
            }
        }
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isSeparator());
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), res::kAboutMenu);
    // The key must match the "(&A)" in kAboutMenu.
    QTest::keyClick(menu, Qt::Key_A);
}

TEST(AboutItem, IsASeparatorAndTheItemOrNothingAtAll) {
    platform::CMenu menu;
    AddAboutItem(&menu, "");
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    // Passes if the null menu is simply tolerated; there is nothing to check afterwards.
    AddAboutItem(nullptr, res::kAboutMenu);

    AddAboutItem(&menu, res::kAboutMenu);
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_TRUE(menu.IsSeparator(0));
    EXPECT_EQ(menu.GetMenuItemID(1), res::IDM_ABOUT);
    EXPECT_EQ(menu.GetMenuString(1), res::kAboutMenu);
}

// Makes OnSysCommand callable from the test, so commands can be sent without a real system menu.
class SysCommandDlg : public CConfigDlg {
public:
    using CConfigDlg::OnSysCommand;
};

TEST(SysCommand, OpensTheAboutBoxForAllSixteenCommandsFromIdmAbout) {
    SysCommandDlg dlg;
    ASSERT_TRUE(dlg.Create());
    std::vector<unsigned> opened;
    unsigned current = 0;
    // Replaces the real box with a recorder. It reads current by reference, so current has to be
    // set before each command is sent.
    dlg.SetAboutBox([&] { opened.push_back(current); });

    // 0x000F and 0x0020 lie just outside the range. 0x0110 and 0xF010 end in the same byte as
    // IDM_ABOUT, so a check of the low byte alone would fail.
    for (unsigned id : {0x0000u, 0x000Fu, 0x0010u, 0x0013u, 0x001Fu, 0x0020u, 0x0110u, 0xF010u}) {
        current = id;
        dlg.OnSysCommand(id, 0);
    }

    EXPECT_EQ(opened, (std::vector<unsigned>{0x0010u, 0x0013u, 0x001Fu}));
    EXPECT_TRUE(dlg.isVisible());
}

struct CloseWay {
    const char* name;
    std::function<void(CAboutDlg&)> close;
};

// InitInstance blocks while the window is open, so all steps are queued beforehand through
// WhenModal and run inside that call. The window's action in turn queues one for each About box.
TEST(Application, RunsTheWindowWithItsAboutBoxAndEndsWhenTheWindowCloses) {
    CConfigApp app;
    const std::vector<CloseWay> ways = {
        {"Enter", [](CAboutDlg& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Escape", [](CAboutDlg& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"OK button",
         [](CAboutDlg& box) {
             QPushButton* ok = box.findChild<QPushButton*>();
             ASSERT_NE(ok, nullptr);
             QTest::mouseClick(ok, Qt::LeftButton);
         }},
        {"close box", [](CAboutDlg& box) { box.close(); }},
    };
    bool ranWindow = false;
    WhenModal<CConfigDlg>([&](CConfigDlg& window) {
        ranWindow = true;
        EXPECT_EQ(app.m_pMainWnd, &window);
        for (const CloseWay& way : ways) {
            SCOPED_TRACE(way.name);
            bool shown = false;
            // Queued before the menu is used, since the box may hold up the code that opens it.
            // shown belongs to this round, and the wait below keeps it alive until the box has set
            // it.
            WhenModal<CAboutDlg>([&](CAboutDlg& box) {
                shown = true;
                EXPECT_EQ(box.windowTitle().toStdString(), res::kAboutCaption);
                EXPECT_EQ(box.parentWidget(), &window);
                const std::vector<std::string> texts = LabelTexts(box);
                EXPECT_NE(std::find(texts.begin(), texts.end(), res::kAboutNameVersion),
                          texts.end());
                way.close(box);
            });
            ChooseAboutFromContextMenu(window);
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }));
            // Waits until the box is gone and the window is the active modal one again, so that
            // the next round does not start beneath the old box.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &window; }));
            EXPECT_TRUE(window.isVisible());
        }
        // Lets InitInstance return; without it the test would hang there.
        window.close();
    });

    EXPECT_FALSE(app.InitInstance());

    // Catches an InitInstance that returns without ever having shown the window, in which case
    // none of the checks above would have run.
    EXPECT_TRUE(ranWindow);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
}  // namespace oskaren::test
