// Clicks and list choices notify only when the user makes them; the message map routes them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include "platform/dialog/dialog.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

using Commands = std::vector<std::pair<int, Notification>>;

class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QWidget* Widget(int id) { return dialog.GetDlgItem(id)->Widget(); }
    QComboBox* List() { return qobject_cast<QComboBox*>(Widget(ID_LIST)); }

    SampleDialog dialog;
};

TEST_F(Notifications, MouseAndSpaceClickButtonsAndCheckBoxes) {
    QTest::mouseClick(Widget(ID_BUTTON), Qt::LeftButton);
    QTest::mouseClick(Widget(ID_CHECK), Qt::LeftButton);
    // The whole rectangle of the check box takes the click, its text at the left too.
    QTest::mouseClick(Widget(ID_CHECK), Qt::LeftButton, {},
                      QPoint(3, Widget(ID_CHECK)->height() / 2));
    Widget(ID_OTHER_BUTTON)->setFocus();
    QTest::keyClick(Widget(ID_OTHER_BUTTON), Qt::Key_Space);
    EXPECT_EQ(dialog.commands, (Commands{{ID_BUTTON, Notification::Clicked},
                                         {ID_CHECK, Notification::Clicked},
                                         {ID_CHECK, Notification::Clicked},
                                         {ID_OTHER_BUTTON, Notification::Clicked}}));
    // A click toggles the box before the handler runs: ticked, clear, ticked again.
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.m_check, 1);
}

TEST_F(Notifications, DisabledControlsTakeNoClicks) {
    QTest::mouseClick(Widget(ID_DISABLED_CHECK), Qt::LeftButton);
    EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(Notifications, ArrowKeysInAClosedListChangeTheSelectionAndNotify) {
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(List()->currentIndex(), 3);
    QTest::keyClick(List(), Qt::Key_Down);  // already on the last item: nothing changes
    EXPECT_EQ(dialog.commands, (Commands{{ID_LIST, Notification::SelChange}}));
}

// Picking the item already selected changes nothing, also right after a push selected it.
TEST_F(Notifications, ChoosingInTheDroppedListNotifiesOnlyForAnotherItem) {
    const auto pick = [this](int choice) {
        List()->showPopup();
        QAbstractItemView* view = List()->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        view->setCurrentIndex(List()->model()->index(choice, 0));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(view->window()->isVisible());
        EXPECT_EQ(List()->currentIndex(), choice);
    };
    ASSERT_EQ(List()->currentIndex(), 2);
    pick(2);
    EXPECT_TRUE(dialog.commands.empty());
    pick(1);
    pick(1);
    EXPECT_EQ(dialog.commands, (Commands{{ID_LIST, Notification::SelChange}}));

    dialog.m_list = 3;
    dialog.UpdateData(false);
    pick(3);
    pick(0);
    EXPECT_EQ(dialog.commands,
              (Commands{{ID_LIST, Notification::SelChange}, {ID_LIST, Notification::SelChange}}));
}

// A window of many lists opens without building their popups; a list builds its own when it
// first drops down, and picking in it notifies as usual.
TEST_F(Notifications, AListBuildsItsPopupOnlyWhenItFirstDrops) {
    const auto popups = [this] {
        int built = 0;
        for (const QComboBox* list : dialog.findChildren<QComboBox*>()) {
            for (const QObject* child : list->children()) {
                built += child->inherits("QComboBoxPrivateContainer") ? 1 : 0;
            }
        }
        return built;
    };
    EXPECT_EQ(popups(), 0);

    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_F4);
    QAbstractItemView* view = List()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    EXPECT_EQ(popups(), 1);
    view->setCurrentIndex(List()->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(dialog.commands, (Commands{{ID_LIST, Notification::SelChange}}));
}

TEST_F(Notifications, TheWheelOnAClosedListChangesTheSelectionAndNotifies) {
    const QPoint centre = List()->rect().center();
    QWheelEvent down(centre, List()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List(), &down);
    EXPECT_EQ(List()->currentIndex(), 3);
    QApplication::sendEvent(List(), &down);  // already on the last item: nothing changes
    EXPECT_EQ(List()->currentIndex(), 3);
    EXPECT_EQ(dialog.commands, (Commands{{ID_LIST, Notification::SelChange}}));
}

// Disabling the focused control leaves the focus with nothing, as the original platform
// does: a Space meant for it presses nothing, and Tab goes on from its place.
TEST_F(Notifications, DisablingTheFocusedButtonParksTheFocusInItsPlace) {
    Widget(ID_BUTTON)->setFocus();
    dialog.GetDlgItem(ID_BUTTON)->EnableWindow(false);
    EXPECT_FALSE(Widget(ID_CHECK)->hasFocus());
    QTest::keyClick(&dialog, Qt::Key_Space);
    EXPECT_TRUE(dialog.commands.empty());
    QTest::keyClick(&dialog, Qt::Key_Tab);
    EXPECT_TRUE(Widget(ID_CHECK)->hasFocus());

    // Backwards from a disabled control in the middle: the control before it.
    Widget(ID_EDIT)->setFocus();
    dialog.GetDlgItem(ID_EDIT)->EnableWindow(false);
    EXPECT_FALSE(Widget(ID_EDIT)->hasFocus());
    QTest::keyClick(&dialog, Qt::Key_Backtab);
    EXPECT_TRUE(Widget(ID_LIST)->hasFocus());
}

TEST_F(Notifications, MouseChoiceInTheDroppedList) {
    List()->showPopup();
    QAbstractItemView* view = List()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // The popup ignores a release that closely follows its opening (a press-drag-release).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint item = view->visualRect(List()->model()->index(3, 0)).center();
    QTest::mouseMove(view->viewport(), item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item);
    EXPECT_EQ(List()->currentIndex(), 3);
    EXPECT_EQ(dialog.commands, (Commands{{ID_LIST, Notification::SelChange}}));
}

// The window's own message map: handlers in map order, first match wins.
class MappedDialog : public SampleDialog {
public:
    std::vector<std::string> calls;
    void OnGo() { calls.push_back("go"); }
    void OnTick() { calls.push_back("tick"); }
    void OnPick() { calls.push_back("pick"); }
    void Dispatch(int id, Notification code) {
        static const MessageMapEntry<MappedDialog> kMap[] = {
            {Notification::Clicked, ID_BUTTON, &MappedDialog::OnGo},
            {Notification::Clicked, ID_CHECK, &MappedDialog::OnTick},
            {Notification::SelChange, ID_LIST, &MappedDialog::OnPick},
            {Notification::Clicked, ID_BUTTON, &MappedDialog::OnTick},
        };
        if (!DispatchCommand(this, kMap, id, code)) {
            calls.push_back("unmapped");
        }
    }
};

TEST(MessageMap, RoutesByCodeAndIdentifier) {
    MappedDialog dialog;
    dialog.Dispatch(ID_BUTTON, Notification::Clicked);
    dialog.Dispatch(ID_LIST, Notification::SelChange);
    dialog.Dispatch(ID_LIST, Notification::Clicked);
    dialog.Dispatch(ID_CHECK, Notification::Clicked);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"go", "pick", "unmapped", "tick"}));
}

}  // namespace
}  // namespace oskaren::platform::testing
