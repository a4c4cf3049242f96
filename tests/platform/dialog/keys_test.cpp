// The key pre-filter: what a dialog withholds never reaches its own Enter and Escape handling.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/dialog/dialog.h"
#include "platform/dialog/message_box.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

// Fixture over a shown SampleDialog with its filter on. PreTranslateMessage reads the flag anew
// for each message, so setting it before Create also covers keys that arrive while the window
// opens.
class KeyFilter : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.withholdEnterEscape = true;
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QWidget* Widget(int id) { return dialog.GetDlgItem(id)->Widget(); }
    void Press(int id, Qt::Key key) {
        Widget(id)->setFocus();
        QTest::keyClick(Widget(id), key);
    }

    SampleDialog dialog;
};

TEST_F(KeyFilter, EnterAndEscapeOnAButtonNeitherClickNorClose) {
    // Qt tells the main Return key from the keypad's Enter, while the filter compares with
    // VK_RETURN alone, so both are tried.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        Press(ID_BUTTON, key);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(KeyFilter, EnterAndEscapeInAnEditReachTheEditOnly) {
    auto* edit = qobject_cast<QLineEdit*>(Widget(ID_EDIT));
    // The spy has to be connected before the key goes out, or the signal would be missed.
    QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);
    Press(ID_EDIT, Qt::Key_Return);
    Press(ID_EDIT, Qt::Key_Escape);
    EXPECT_EQ(returnPressed.count(), 1);  // the edit had the key
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.commands.empty());
    QTest::keyClick(edit, Qt::Key_End);  // a pushed text leaves the caret at its start
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(edit->text(), QStringLiteral(" 00 01 ab"));
}

TEST_F(KeyFilter, EnterAndEscapeInAListDoNothingToTheDialog) {
    Press(ID_LIST, Qt::Key_Escape);
    Press(ID_LIST, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
}

// No child control stands in between here: unfiltered, QDialog itself would answer Escape by
// rejecting.
TEST_F(KeyFilter, EscapeAimedAtTheDialogItselfIsWithheldToo) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

// SampleDialog logs a message before it decides on it, so withheld keys show up here too. The
// first comparison is exact in number and order: one click gives key down, character 13 and key
// up.
TEST_F(KeyFilter, SeesKeyDownCharacterAndKeyUp) {
    Press(ID_EDIT, Qt::Key_Return);
    std::vector<std::pair<unsigned, unsigned>> seen;
    for (const MSG& msg : dialog.messages) {
        seen.emplace_back(msg.message, msg.wParam);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, unsigned>>{
                        {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}));
    dialog.messages.clear();
    QTest::keyClick(Widget(ID_EDIT), Qt::Key_F, Qt::AltModifier);
    seen.clear();
    for (const MSG& msg : dialog.messages) {
        seen.emplace_back(msg.message, msg.wParam);
    }
    // Alt+F may bring further messages, so this looks for one entry and leaves the rest open.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(WM_SYSKEYDOWN, unsigned{'F'})),
              seen.end());
}

// The sample template lists ID_CHECK right after ID_BUTTON, and the filter lets Tab through.
TEST_F(KeyFilter, TabStillMovesTheFocus) {
    Widget(ID_BUTTON)->setFocus();
    QTest::keyClick(Widget(ID_BUTTON), Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), Widget(ID_CHECK));
}

TEST(KeyFilterOff, WithoutTheFilterEscapeCancels) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QTest::keyClick(dialog.GetDlgItem(ID_EDIT)->Widget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

DialogTemplate AboutLikeTemplate() {
    DialogTemplate t{2, "About", 235, 55, "宋体", 9, false, {}, {}};
    t.controls = {
        {ControlKind::Label, IDC_STATIC, "Name 1.0", 40, 10, 119, 8},
        {ControlKind::DefPushButton, IDOK, "确定", 178, 7, 50, 14},
    };
    return t;
}

TEST(DefaultButton, EnterRunsTheDefaultButton) {
    CDialog about(AboutLikeTemplate());
    int result = -1;
    // DoModal blocks until the dialog ends, so the key is queued first; the zero timer fires once
    // the modal event loop runs.
    QTimer::singleShot(0, &about,
                       [&] { QTest::keyClick(about.GetDlgItem(IDOK)->Widget(), Qt::Key_Return); });
    result = about.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(qobject_cast<QPushButton*>(about.GetDlgItem(IDOK)->Widget())->isDefault());
}

TEST(DefaultButton, EscapeAndTheCloseBoxCancel) {
    CDialog about(AboutLikeTemplate());
    QTimer::singleShot(0, &about, [&] { QTest::keyClick(&about, Qt::Key_Escape); });
    EXPECT_EQ(about.DoModal(), IDCANCEL);
    // The same object runs a second time, so the first cancel must leave it fit for another
    // DoModal.
    QTimer::singleShot(0, &about, [&] { about.close(); });
    EXPECT_EQ(about.DoModal(), IDCANCEL);
}

TEST(DefaultButton, AMessageBoxOverAFilteringDialogKeepsEnter) {
    SampleDialog dialog;
    dialog.withholdEnterEscape = true;
    ASSERT_TRUE(dialog.Create());
    bool closedByEnter = false;
    MessageBoxObserver previous = SetMessageBoxObserver([&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Return);
        closedByEnter = !box.isVisible();
        // If Enter did not close the box, accept it here; otherwise MessageBox would wait for a
        // user and the test would hang instead of failing.
        if (box.isVisible()) {
            box.accept();
        }
    });
    EXPECT_EQ(dialog.MessageBox("输入格式错误！"), IDOK);
    // The observer refers to a local of this test, so it must be gone before the test returns.
    SetMessageBoxObserver(previous);
    EXPECT_TRUE(closedByEnter);
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace oskaren::platform::testing
