// Pull and push for each kind of binding, hidden and disabled controls included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/dialog/dialog.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

// These three helpers need a created dialog and an id of the matching kind. The cast gives null
// for a control of another class, and the tests use the result without checking it.
QComboBox* List(SampleDialog& dialog, int id) {
    return qobject_cast<QComboBox*>(dialog.GetDlgItem(id)->Widget());
}
QCheckBox* Check(SampleDialog& dialog, int id) {
    return qobject_cast<QCheckBox*>(dialog.GetDlgItem(id)->Widget());
}
QLineEdit* Edit(SampleDialog& dialog, int id) {
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)->Widget());
}

// No UpdateData call is needed here: Create itself pushes the members' initial values.
TEST(DataExchange, PushShowsTheMembersInEveryControl) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(Check(dialog, ID_CHECK)->isChecked());
    EXPECT_FALSE(Check(dialog, ID_DISABLED_CHECK)->isChecked());
    EXPECT_EQ(List(dialog, ID_LIST)->currentIndex(), 2);
    EXPECT_EQ(List(dialog, ID_HIDDEN_LIST)->currentIndex(), 1);
    EXPECT_EQ(Edit(dialog, ID_EDIT)->text(), QStringLiteral(" 00 01 "));
    EXPECT_EQ(Edit(dialog, ID_DISABLED_EDIT)->text(), QStringLiteral("0102"));
    EXPECT_EQ(Edit(dialog, ID_HIDDEN_EDIT)->text(), QStringLiteral("FF FF"));
}

TEST(DataExchange, PullTakesEveryControlHiddenAndDisabledIncluded) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    Check(dialog, ID_CHECK)->setChecked(false);
    Check(dialog, ID_DISABLED_CHECK)->setChecked(true);
    List(dialog, ID_LIST)->setCurrentIndex(0);
    List(dialog, ID_HIDDEN_LIST)->setCurrentIndex(-1);
    // Neither valid hex nor trimmed, to show that a pull copies the text as it stands and leaves
    // judging it to others.
    Edit(dialog, ID_EDIT)->setText(QStringLiteral("  g1 aB  "));
    Edit(dialog, ID_DISABLED_EDIT)->setText(QStringLiteral("0A0B"));
    Edit(dialog, ID_HIDDEN_EDIT)->setText(QStringLiteral("中文"));

    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_check, 0);
    EXPECT_EQ(dialog.m_disabledCheck, 1);
    EXPECT_EQ(dialog.m_list, 0);
    EXPECT_EQ(dialog.m_hiddenList, -1);     // no selection
    EXPECT_EQ(dialog.m_edit, "  g1 aB  ");  // whole, unchanged
    EXPECT_EQ(dialog.m_disabledEdit, "0A0B");
    EXPECT_EQ(dialog.m_hiddenEdit, "中文");
}

// The list has four items, so 0 to 3 survive the round trip. Any other index shows no selection
// and is pulled back as -1: after a push of 200 and a pull the member no longer holds 200.
TEST(DataExchange, ListIndexPushAndPull) {
    struct Case {
        const char* name;
        int pushed;
        int shown;  // currentIndex afterwards
        int pulled;
    };
    const std::vector<Case> cases = {
        {"first", 0, 0, 0},
        {"last", 3, 3, 3},
        {"none", -1, -1, -1},
        {"beyond the items", 4, -1, -1},
        {"a block byte", 200, -1, -1},
        {"negative", -7, -1, -1},
    };
    // One dialog serves all rows, so each push starts from the state the row before left. "none"
    // follows "last" and so proves that -1 clears a selection at item 3.
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    for (const Case& c : cases) {
        dialog.m_list = c.pushed;
        dialog.UpdateData(false);
        EXPECT_EQ(List(dialog, ID_LIST)->currentIndex(), c.shown) << c.name;
        dialog.UpdateData(true);
        EXPECT_EQ(dialog.m_list, c.pulled) << c.name;
    }
}

TEST(DataExchange, CheckStatePushAndPull) {
    // A two-state box shows any value but 0 as ticked.
    struct Case {
        int pushed;
        bool ticked;
        // A pull yields 0 or 1, not the number that was pushed: 255 ticks the box and comes back
        // as 1.
        int pulled;
    };
    const std::vector<Case> cases = {
        {1, true, 1}, {0, false, 0}, {2, true, 1}, {255, true, 1}, {-1, true, 1}};
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    for (const Case& c : cases) {
        dialog.m_check = c.pushed;
        dialog.m_disabledCheck = c.pushed;
        dialog.UpdateData(false);
        EXPECT_EQ(Check(dialog, ID_CHECK)->isChecked(), c.ticked) << c.pushed;
        EXPECT_EQ(Check(dialog, ID_DISABLED_CHECK)->isChecked(), c.ticked) << c.pushed;
        dialog.UpdateData(true);
        EXPECT_EQ(dialog.m_check, c.pulled) << c.pushed;
    }
}

// A push overwrites what the user typed since the last pull, so code that wants to keep the input
// must pull first. An empty member clears the control, and the trailing blank of "12 34 56 78 " is
// kept.
TEST(DataExchange, TextPushReplacesTheWholeText) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    Edit(dialog, ID_HIDDEN_EDIT)->setText(QStringLiteral("typed"));
    dialog.m_hiddenEdit = "12 34 56 78 ";
    dialog.m_edit.clear();
    dialog.UpdateData(false);
    EXPECT_EQ(Edit(dialog, ID_HIDDEN_EDIT)->text(), QStringLiteral("12 34 56 78 "));
    EXPECT_EQ(Edit(dialog, ID_EDIT)->text(), QString());
}

// The dialog's own member object is tied to the widget during Create, and GetDlgItem then returns
// that very object instead of another wrapper. Later pulls and pushes must leave the tie alone, or
// pointers handed out earlier would no longer match.
TEST(DataExchange, ControlObjectIsAttachedOnceAndThenReturnedByGetDlgItem) {
    SampleDialog dialog;
    EXPECT_EQ(dialog.m_statusEdit.Widget(), nullptr);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDlgItem(ID_STATUS), &dialog.m_statusEdit);
    QWidget* widget = dialog.m_statusEdit.Widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(dialog.m_statusEdit.GetDlgCtrlID(), ID_STATUS);
    dialog.UpdateData(true);
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.GetDlgItem(ID_STATUS), &dialog.m_statusEdit);
    EXPECT_EQ(dialog.m_statusEdit.Widget(), widget);
    dialog.m_statusEdit.SetWindowText("连接成功！");
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget)->text(), QStringLiteral("连接成功！"));
}

// The box starts ticked and the list at item 2, so both pushes really change both controls. Qt
// signals a change only when the value differs, and a push of equal values would prove nothing.
TEST(DataExchange, PushDoesNotNotify) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.m_check = 0;
    dialog.m_list = 1;
    dialog.UpdateData(false);
    dialog.m_check = 1;
    dialog.m_list = 3;
    dialog.UpdateData(false);
    EXPECT_TRUE(dialog.commands.empty());
}

}  // namespace
}  // namespace oskaren::platform::testing
