// How the window opens and behaves apart from its handlers: keys, tab order, colours, the
// serial-port list's tooltip, the icon.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>
#include <map>

#include "res/dialogs.h"
#include "res/texts.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

using WindowBehaviourTest = WindowTest;

constexpr int kButtons[] = {res::IDC_CONNECT, res::IDC_DEFAULTS,   res::IDC_READ,
                            res::IDC_WRITE,   res::IDC_DISCONNECT, res::IDC_SELF_TEST};
// The fields of the dual filter mode, four for each channel. They exist from the start but stay
// hidden until a channel's filter mode list selects that mode.
constexpr int kDualFields[] = {res::IDC_CODE1_A, res::IDC_CODE2_A, res::IDC_MASK1_A,
                               res::IDC_MASK2_A, res::IDC_CODE1_B, res::IDC_CODE2_B,
                               res::IDC_MASK1_B, res::IDC_MASK2_B};

TEST_F(WindowBehaviourTest, OpensWithTheInitialFormAndTheSingleFilterFields) {
    for (int id : kButtons) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    EXPECT_EQ(QApplication::focusWidget(), Widget(res::IDC_CONNECT));
    for (int id : kDualFields) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    for (int id : {res::IDC_CODE_A, res::IDC_MASK_A, res::IDC_CODE_B, res::IDC_MASK_B}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    // The hidden fields hold their initial texts all the same.
    EXPECT_EQ(Text(res::IDC_CODE1_A), "00 01");
    EXPECT_EQ(Text(res::IDC_MASK2_B), "FF FF");
    EXPECT_EQ(Text(res::IDC_CODE_B), "00 00 00 01");
    EXPECT_EQ(List(res::IDC_COM_PORT)->currentText(), "COM1");
    EXPECT_EQ(List(res::IDC_BAUD_A)->currentText(), "1000Kbps");
    EXPECT_EQ(List(res::IDC_DIRECTION)->currentText(), "A<--->B");
    EXPECT_TRUE(Check(res::IDC_NO_FILTER_B)->isChecked());
    for (int id : {res::IDC_FW_VERSION, res::IDC_HW_VERSION}) {
        EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_EQ(Text(id), "") << id;
    }
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Text(res::IDC_SELF_TEST_RESULT), "");
    EXPECT_EQ(m_dlg->windowTitle(), "Oskaren V1.0");
}

TEST_F(WindowBehaviourTest, EnterAndEscapeNeitherClickNorCloseWhereverTheFocusIs) {
    // With a gateway answering on COM1, a key that did press Connect would open the link and write
    // a status, so the checks below would notice it.
    ASSERT_NE(AddGateway(1), nullptr);
    for (int id : {res::IDC_CONNECT, res::IDC_WRITE, res::IDC_BTR0_A, res::IDC_BAUD_A,
                   res::IDC_NO_FILTER_A, res::IDC_STATUS}) {
        SCOPED_TRACE(id);
        QWidget* control = Widget(id);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        // Both values are read before the keys are sent, so each pass compares with the state it
        // started from and not with fixed defaults.
        const std::string btr1 = Text(res::IDC_BTR1_A);
        const bool checked = Check(res::IDC_NO_FILTER_A)->isChecked();

        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(control, key);
        }

        EXPECT_TRUE(m_dlg->isVisible());
        // QDialog::Rejected is 0 as well, so this check catches only an accepted dialog. One
        // closed by Escape shows up in the visibility check above.
        EXPECT_EQ(m_dlg->result(), 0);
        EXPECT_EQ(Status(), "");
        EXPECT_FALSE(TheSerialLink().IsOpen());
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(Text(res::IDC_BTR1_A), btr1);
        EXPECT_EQ(Check(res::IDC_NO_FILTER_A)->isChecked(), checked);
    }
}

TEST_F(WindowBehaviourTest, KeysOtherThanEnterAndEscapeStillWork) {
    Widget(res::IDC_DISCONNECT)->setFocus();
    // Space is the key that presses a focused button, so it has to get past whatever holds back
    // Enter and Escape. Disconnect reports its status even though no port was opened.
    QTest::keyClick(Widget(res::IDC_DISCONNECT), Qt::Key_Space);
    EXPECT_EQ(Status(), res::kStatusDisconnected);

    Edit(res::IDC_BTR0_A)->setFocus();
    Edit(res::IDC_BTR0_A)->selectAll();
    QTest::keyClicks(Edit(res::IDC_BTR0_A), "7f");
    QTest::keyClick(Edit(res::IDC_BTR0_A), Qt::Key_Return);
    EXPECT_EQ(Text(res::IDC_BTR0_A), "7f");
}

// Walks the real focus chain with Tab key presses, so hidden and disabled controls drop out just
// as they do for a user.
class TabOrderTest : public WindowTest {
protected:
    // The identifiers the focus visits from IDC_CONNECT on, until it comes back.
    std::vector<int> TabCycle() {
        std::map<QWidget*, int> ids;
        for (const platform::ControlTemplate& control : res::ConfigDialogTemplate().controls) {
            // Static controls share the one identifier IDC_STATIC, so it can't be used to look up
            // a particular widget.
            if (control.id != platform::IDC_STATIC) {
                ids[Widget(control.id)] = control.id;
            }
        }
        Widget(res::IDC_CONNECT)->setFocus();
        std::vector<int> visited{res::IDC_CONNECT};
        // The bound ends the walk if focus never returns to Connect. The list would then hold 101
        // entries and fail the comparison instead of hanging the test.
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (focus == Widget(res::IDC_CONNECT)) {
                break;
            }
            // A widget that is not in the dialog template is recorded as 0, so a stray focus stop
            // shows up in the comparison. Testing with count first keeps operator[] from adding
            // the widget to the map.
            visited.push_back(ids.count(focus) != 0 ? ids[focus] : 0);
        }
        return visited;
    }
};

TEST_F(TabOrderTest, SkipsHiddenAndDisabledFieldsAndTakesDualFieldsInTheirPlace) {
    using namespace res;
    const std::vector<int> opening = {
        IDC_CONNECT,     IDC_DEFAULTS,         IDC_READ,        IDC_WRITE,  IDC_COM_PORT,
        IDC_BTR0_A,      IDC_BTR1_A,           IDC_NO_FILTER_A, IDC_CODE_A, IDC_MASK_A,
        IDC_BAUD_A,      IDC_FILTER_MODE_A,    IDC_SELF_TEST,   IDC_BTR0_B, IDC_BTR1_B,
        IDC_NO_FILTER_B, IDC_CODE_B,           IDC_MASK_B,      IDC_BAUD_B, IDC_FILTER_MODE_B,
        IDC_DIRECTION,   IDC_SELF_TEST_RESULT, IDC_DISCONNECT,  IDC_STATUS, IDC_FRAME_A,
        IDC_FRAME_B,
    };
    EXPECT_EQ(TabCycle(), opening);

    // Item 1 switches channel A alone to dual fields. Its code and mask fields leave the cycle and
    // four others enter it after the filter mode list, while channel B keeps its single fields.
    // With Disconnect gone too, the 26 stops become 26 - 2 + 4 - 1 = 27.
    Choose(IDC_FILTER_MODE_A, 1);
    Click(IDC_DISCONNECT);  // a disabled button leaves the cycle too

    const std::vector<int> dualA = {
        IDC_CONNECT,  IDC_DEFAULTS,      IDC_READ,      IDC_WRITE,
        IDC_COM_PORT, IDC_BTR0_A,        IDC_BTR1_A,    IDC_NO_FILTER_A,
        IDC_BAUD_A,   IDC_FILTER_MODE_A, IDC_CODE1_A,   IDC_CODE2_A,
        IDC_MASK1_A,  IDC_MASK2_A,       IDC_SELF_TEST, IDC_BTR0_B,
        IDC_BTR1_B,   IDC_NO_FILTER_B,   IDC_CODE_B,    IDC_MASK_B,
        IDC_BAUD_B,   IDC_FILTER_MODE_B, IDC_DIRECTION, IDC_SELF_TEST_RESULT,
        IDC_STATUS,   IDC_FRAME_A,       IDC_FRAME_B,
    };
    EXPECT_EQ(TabCycle(), dualA);
}

TEST_F(WindowBehaviourTest, OnlyTheStatusLineIsRedOnBlackAndStaysSoWhileTyping) {
    // The colours of an untouched line edit serve as the reference, so the test does not depend on
    // the theme in use.
    const QPalette plain = QLineEdit().palette();
    Type(res::IDC_STATUS, "typed");

    const QPalette status = Edit(res::IDC_STATUS)->palette();
    EXPECT_EQ(status.color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(status.color(QPalette::Base), QColor(0, 0, 0));
    for (int id : {res::IDC_SELF_TEST_RESULT, res::IDC_BTR0_A, res::IDC_CODE_B}) {
        const QPalette other = Edit(id)->palette();
        EXPECT_EQ(other.color(QPalette::Text), plain.color(QPalette::Text)) << id;
        EXPECT_EQ(other.color(QPalette::Base), plain.color(QPalette::Base)) << id;
    }
}

TEST_F(WindowBehaviourTest, ColourQueriesAnswerTheStatusLineWithOneBrush) {
    platform::CWnd* status = m_dlg->GetDlgItem(res::IDC_STATUS);
    EXPECT_EQ(status, &m_dlg->m_statusEdit);
    platform::CDC first;
    platform::CDC second;
    const QBrush* brush = m_dlg->OnCtlColor(&first, status, platform::CTLCOLOR_EDIT);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->color(), QColor(0, 0, 0));
    EXPECT_EQ(first.TextColor(), QColor(255, 0, 0));
    EXPECT_EQ(first.BkColor(), QColor(0, 0, 0));
    // The pointer itself is compared: both kinds of query must return the same brush object, not
    // just one of equal colour.
    EXPECT_EQ(m_dlg->OnCtlColor(&second, status, platform::CTLCOLOR_STATIC), brush);

    platform::CDC other;
    // For any other control tried here the answer is a null brush, and the device context keeps
    // its text colour unset, which leaves the default colours in force.
    EXPECT_EQ(m_dlg->OnCtlColor(&other, m_dlg->GetDlgItem(res::IDC_SELF_TEST_RESULT),
                                platform::CTLCOLOR_EDIT),
              nullptr);
    EXPECT_FALSE(other.TextColor().has_value());
}

TEST_F(WindowBehaviourTest, PortListTooltipNamesTheDevicesPresentWhenItShows) {
    ServedGateway* com1 = AddGateway(1);
    ASSERT_NE(com1, nullptr);
    QComboBox* list = List(res::IDC_COM_PORT);
    // sendEvent delivers the tooltip event synchronously, so the text read on the next line is the
    // one built for this hover.
    const auto hover = [list] {
        QHelpEvent event(QEvent::ToolTip, list->rect().center(),
                         list->mapToGlobal(list->rect().center()));
        QApplication::sendEvent(list, &event);
        return list->toolTip().toStdString();
    };

    // Built when first asked for, so the window's start-up scans no port.
    EXPECT_TRUE(list->toolTip().isEmpty());
    EXPECT_EQ(hover(), "COM1：" + com1->Device() + "（test pty）");

    // The second gateway appears after the first hover, so the next text can include COM4 only if
    // the ports are looked up again each time the tooltip is asked for.
    ServedGateway* com4 = AddGateway(4);
    ASSERT_NE(com4, nullptr);
    EXPECT_EQ(hover(),
              "COM1：" + com1->Device() + "（test pty）\nCOM4：" + com4->Device() + "（test pty）");
}

// The sizes a window manager draws; docks and switchers take larger ones from the theme.
TEST_F(WindowBehaviourTest, WindowIconIsTheMainIconInTheSizesAWindowManagerDraws) {
    for (bool big : {true, false}) {
        const QList<QSize> sizes = m_dlg->GetIcon(big).availableSizes();
        for (const int size : {16, 24, 32, 48}) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << big << " " << size;
        }
    }
    QList<QSize> carried = m_dlg->windowIcon().availableSizes();
    // Sorted by width so that the comparison does not depend on the order in which the icon lists
    // its sizes. The exact match also rules out any extra size.
    std::sort(carried.begin(), carried.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    EXPECT_EQ(carried, (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)}));
}

// A screen reader hears each new text of the two report lines as a change of their names;
// what the user types there goes without.
TEST_F(WindowBehaviourTest, ReportLinesCarryTheirLastTextInTheirNames) {
    ASSERT_NE(AddGateway(1), nullptr);
    // Before the first report the name is the bare label. A report adds a colon and its text.
    EXPECT_EQ(Edit(res::IDC_STATUS)->accessibleName(), "状态");
    EXPECT_EQ(Edit(res::IDC_SELF_TEST_RESULT)->accessibleName(), "Self Test 结果");

    Click(res::IDC_CONNECT);
    Click(res::IDC_SELF_TEST);

    EXPECT_EQ(Edit(res::IDC_STATUS)->accessibleName(), "状态：连接成功！");
    EXPECT_EQ(Edit(res::IDC_SELF_TEST_RESULT)->accessibleName(),
              "Self Test 结果：通道A正常，通道B正常");
    // Typing takes the name back to the bare label, so the typed note is not announced and the old
    // report does not linger. The disconnect that follows shows that the next report is added
    // again.
    Type(res::IDC_STATUS, "note");
    EXPECT_EQ(Edit(res::IDC_STATUS)->accessibleName(), "状态");
    Click(res::IDC_DISCONNECT);
    EXPECT_EQ(Edit(res::IDC_STATUS)->accessibleName(), "状态：串口已断开！");
}

TEST(MinimisedIcon, IsCentredWithDivisionTruncatingTowardZero) {
    // These results fit (extent - icon + 1) / 2 on each axis. For an empty area that is (0 - 32 +
    // 1) / 2 = -31 / 2, which C++ truncates to -15, where rounding down would give -16. For 100 by
    // 60 it is 69 / 2 = 34 and 29 / 2 = 14.
    EXPECT_EQ(CConfigDlg::MinimisedIconOrigin(QRect(0, 0, 0, 0), QSize(32, 32)), QPoint(-15, -15));
    EXPECT_EQ(CConfigDlg::MinimisedIconOrigin(QRect(0, 0, 100, 60), QSize(32, 32)), QPoint(34, 14));
}

}  // namespace
}  // namespace oskaren::test
