// Message boxes, control colours, the menu of system commands, closing and the icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>

#include "platform/dialog/dialog.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/win_app.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

// What a box looked like while it was open, copied out so that tests can check it after the box
// has closed. The parent pointer serves for comparison.
struct SeenBox {
    std::string title;
    std::string text;
    int buttons = 0;
    std::string buttonText;
    QMessageBox::Icon icon = QMessageBox::Information;
    QWidget* parent = nullptr;
    bool modal = false;
    int width = 0;
    int captionRoom = 0;  // twice the caption in bold, and four title-bar buttons
};

// The width a box needs for its caption, measured in the box's own font and style. A caption 80
// pixels wide in bold with a title bar 24 pixels high needs 2 * 80 + 4 * 24 = 256.
int CaptionRoom(const QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    return 2 * QFontMetrics(bold).horizontalAdvance(box.windowTitle()) +
           4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
}

// Records each box and closes it with its OK button, as a user would.
class BoxRecorder {
public:
    // The observer captures this, so a recorder must stay at its address while installed. It has
    // to exist before the box opens, because the call that shows a box returns only after the box
    // is closed.
    BoxRecorder() {
        m_previous = SetMessageBoxObserver([this](QMessageBox& box) {
            // The values follow the order of SeenBox's fields. front() needs a non-empty list,
            // hence the empty text for a box without buttons.
            SeenBox seen{box.windowTitle().toStdString(),
                         box.text().toStdString(),
                         static_cast<int>(box.buttons().size()),
                         box.buttons().isEmpty() ? "" : box.buttons().front()->text().toStdString(),
                         box.icon(),
                         box.parentWidget(),
                         box.isModal(),
                         box.width(),
                         CaptionRoom(box)};
            // Record before the click, since the click closes the box.
            boxes.push_back(seen);
            if (!box.buttons().isEmpty()) {
                QTest::mouseClick(box.buttons().front(), Qt::LeftButton);
            }
        });
    }
    // Puts the earlier observer back, so that none is left pointing at a destroyed recorder.
    ~BoxRecorder() { SetMessageBoxObserver(m_previous); }
    std::vector<SeenBox> boxes;

private:
    MessageBoxObserver m_previous;
};

TEST(MessageBox, OneOkButtonNoIconApplicationNameAsCaption) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    BoxRecorder recorder;
    // Without a caption argument the title falls back to the application's name, checked below.
    EXPECT_EQ(dialog.MessageBox("串口打开失败！"), IDOK);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const SeenBox& box = recorder.boxes[0];
    EXPECT_EQ(box.title, QCoreApplication::applicationName().toStdString());
    EXPECT_EQ(box.title, "dialog_tests");  // the executable's name
    EXPECT_EQ(box.text, "串口打开失败！");
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.buttonText, "确定");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.parent, &dialog);
    EXPECT_TRUE(box.modal);
}

// A window manager puts the caption between the title bar's buttons: a box as narrow as a
// short text showed it cut to "O…".
TEST(MessageBox, IsWideEnoughForItsCaptionWhateverItsText) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    BoxRecorder recorder;
    // The text is one character in both calls, so the needed width has to come from the caption:
    // first the default one, then a long one.
    dialog.MessageBox("!");
    dialog.MessageBox("!", "A much longer caption than the application's name");
    ASSERT_EQ(recorder.boxes.size(), 2u);
    for (const SeenBox& box : recorder.boxes) {
        EXPECT_GE(box.width, box.captionRoom) << box.title;
    }
}

// A text wider than its field shows from its first character, as the original platform
// shows it, not scrolled to its end.
TEST(EditText, SetWindowTextShowsTheStart) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(ID_EDIT)->Widget());
    // QLineEdit::setText alone would leave the caret behind the last character, here at 203, and
    // the field scrolled to "end".
    dialog.GetDlgItem(ID_EDIT)->SetWindowText(std::string(200, '8') + "end");
    EXPECT_EQ(edit->cursorPosition(), 0);
    dialog.m_edit = "start " + std::string(200, '9');
    // A push from the bound member has to end at the start of the text as well.
    dialog.UpdateData(false);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

// Setting the text a field already shows still does all that setting a text does, after the
// user has moved the caret, selected, or typed and undone.
TEST(EditText, SetWindowTextOfTheSameTextStillResetsTheField) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    CWnd* item = dialog.GetDlgItem(ID_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(item->Widget());
    const std::string text = "11 22 33 44";
    // Each action leaves the text as it was but changes some other state of the field: the caret,
    // the selection, or the modified flag and the undo history.
    const struct {
        const char* what;
        std::function<void()> userAction;
    } cases[] = {
        {"caret moved", [&] { edit->setCursorPosition(5); }},
        {"text selected", [&] { edit->setSelection(0, 2); }},
        {"typed and taken back",
         [&] {
             // The text has 11 characters, so 11 is its end: the 5 is added there and Backspace
             // removes just that.
             edit->setCursorPosition(11);
             QTest::keyClick(edit, Qt::Key_5);
             QTest::keyClick(edit, Qt::Key_Backspace);
         }},
    };
    for (const auto& c : cases) {
        // Starts each case from the same state, whatever the case before it left behind.
        item->SetWindowText(text);
        c.userAction();
        // Makes sure that the action kept the text, as the next call is meant to set the very same
        // one.
        ASSERT_EQ(edit->text().toStdString(), text) << c.what;
        item->SetWindowText(text);
        EXPECT_EQ(edit->cursorPosition(), 0) << c.what;
        EXPECT_FALSE(edit->hasSelectedText()) << c.what;
        EXPECT_FALSE(edit->isModified()) << c.what;
        // Undo must not lead back to what the user typed before the text was set.
        EXPECT_FALSE(edit->isUndoAvailable()) << c.what;
    }
}

TEST(MessageBox, AfxMessageBoxBelongsToTheMainWindow) {
    CWinApp app;
    SampleDialog mainWindow;
    // AfxMessageBox takes no window, so the parent of its boxes has to come from here.
    app.m_pMainWnd = &mainWindow;
    ASSERT_TRUE(mainWindow.Create());
    BoxRecorder recorder;
    AfxMessageBox("输入格式错误！");
    // The second box is the one examined below, which shows that the parent is found again on a
    // repeated call.
    AfxMessageBox("输入格式错误！");
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[1].text, "输入格式错误！");
    EXPECT_EQ(recorder.boxes[1].parent, &mainWindow);
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetMainWnd(), &mainWindow);

    // A dialog made without a parent runs over the main window.
    SampleDialog about;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, &about, [&] {
        // The parent is read while the dialog runs, because DoModal is what gives it one.
        owner = about.parentWidget();
        about.EndDialog(IDOK);
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(owner, &mainWindow);
    // A QWidget with a parent is normally embedded in it; the dialog must still be a window of its
    // own.
    EXPECT_TRUE(about.isWindow());
}

TEST(CtlColor, OnlyTheControlGivenABrushIsColoured) {
    SampleDialog dialog;
    // Set before Create, so that the colours asked for while the window is built are already the
    // special ones.
    dialog.colourStatus = true;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* status = dialog.GetDlgItem(ID_STATUS)->Widget();
    QWidget* other = dialog.GetDlgItem(ID_EDIT)->Widget();
    EXPECT_EQ(status->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(status->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(other->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Text));
    EXPECT_EQ(other->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Base));

    // What is painted: black inside the frame, red where text is typed.
    qobject_cast<QLineEdit*>(status)->setText(QStringLiteral("连接成功！"));
    const QImage image = status->grab().toImage();
    bool red = false;
    for (int x = 0; x < image.width() && !red; ++x) {
        for (int y = 0; y < image.height() && !red; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed glyph edges blend red with the black ground, so a pixel counts when it is
            // clearly red, and one such pixel is enough.
            red = c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    }
    EXPECT_TRUE(red);
    // Near the right end, past the short text and inside the frame, the bare background shows.
    EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), QColor(0, 0, 0));

    // Typing and disabling keep it; the query is answered again, not piled up.
    const int queries = dialog.colourQueries;
    // Each change of state may cause more than one query, so the count is only required to grow.
    status->setEnabled(false);
    status->setEnabled(true);
    EXPECT_GT(dialog.colourQueries, queries);
    EXPECT_EQ(status->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST(CtlColor, DefaultAnswerLeavesEveryControlAlone) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // Shows that the controls were asked about at all; otherwise the loop below would prove
    // nothing.
    EXPECT_GT(dialog.colourQueries, 0);
    for (int id : {ID_STATUS, ID_EDIT, ID_BUTTON, ID_CHECK}) {
        // Qt sets this attribute when a widget is given a palette of its own; without it the
        // control follows the application's colours.
        EXPECT_FALSE(dialog.GetDlgItem(id)->Widget()->testAttribute(Qt::WA_SetPalette)) << id;
    }
}

// Sends a right-click's menu event to a widget and returns the menu it opened, or null if none is
// up. The event is delivered directly, so the handler must open its menu without blocking for this
// to return.
QMenu* OpenContextMenu(QWidget* over, QPoint pos) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, over->mapToGlobal(pos));
    QApplication::sendEvent(over, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(SystemMenu, ItemsAreOfferedInTheContextMenuAndRouteToOnSysCommand) {
    SampleDialog dialog;
    // Choosing the item is then logged without the base handler acting on it.
    dialog.closeOnSysClose = false;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.GetSystemMenu(true), nullptr);
    CMenu* menu = dialog.GetSystemMenu(false);
    ASSERT_NE(menu, nullptr);
    // The same menu comes back each time, so items added through one call are there for the next.
    EXPECT_EQ(dialog.GetSystemMenu(false), menu);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0x0010, "关于 Oskaren(&A)...");
    // A separator counts as an item, which puts the text at index 1.
    ASSERT_EQ(menu->GetMenuItemCount(), 2);
    EXPECT_TRUE(menu->IsSeparator(0));
    EXPECT_EQ(menu->GetMenuItemID(1), 0x0010u);
    EXPECT_EQ(menu->GetMenuString(1), "关于 Oskaren(&A)...");

    // Right-click on a label (outside any edit field) opens it; choosing the item routes it.
    QMenu* popup = OpenContextMenu(dialog.GetDlgItem(ID_BUTTON)->Widget(), QPoint(2, 2));
    ASSERT_NE(popup, nullptr);
    QAction* about = nullptr;
    for (QAction* action : popup->actions()) {
        if (!action->isSeparator()) {
            about = action;
        }
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("关于 Oskaren(&A)..."));
    // Return triggers the active item, so it is made active first, as the arrow keys would do.
    popup->setActiveAction(about);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(dialog.sysCommands, (std::vector<unsigned>{0x0010}));
}

TEST(SystemMenu, NoItemsNoMenuAndAnEditKeepsItsOwn) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // This has to come before the item is added: an empty menu must not open at all.
    EXPECT_EQ(OpenContextMenu(dialog.GetDlgItem(ID_BUTTON)->Widget(), QPoint(2, 2)), nullptr);

    dialog.GetSystemMenu(false)->AppendMenu(MF_STRING, 0x0010, "About");
    QMenu* popup = OpenContextMenu(dialog.GetDlgItem(ID_EDIT)->Widget(), QPoint(2, 2));
    ASSERT_NE(popup, nullptr);  // the edit's own menu: undo, cut, copy, ...
    for (QAction* action : popup->actions()) {
        EXPECT_NE(action->text(), QStringLiteral("About"));
    }
    // An open popup would remain the active one and be found by a later OpenContextMenu.
    popup->close();
    EXPECT_TRUE(dialog.sysCommands.empty());
}

TEST(Closing, TheCloseBoxGoesThroughOnSysCommand) {
    SampleDialog dialog;
    dialog.closeOnSysClose = false;  // a window that refuses
    ASSERT_TRUE(dialog.Create());
    // close() is turned into a system command first; with the base handler held back, nothing
    // hides the window.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.sysCommands, (std::vector<unsigned>{SC_CLOSE}));

    SampleDialog closing;
    // Here the base handler runs, so the same request ends the modal loop with IDCANCEL.
    QTimer::singleShot(0, &closing, [&] { closing.close(); });
    EXPECT_EQ(closing.DoModal(), IDCANCEL);
    EXPECT_EQ(closing.sysCommands, (std::vector<unsigned>{SC_CLOSE}));
}

TEST(Closing, SysCloseIgnoresTheLowFourBitsAndOtherCommandsDoNothing) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.SysCommand(0xF020);  // minimise: nothing of the dialog's own
    EXPECT_TRUE(dialog.isVisible());
    // With SC_CLOSE at 0xF060 this sends 0xF062; dropping the low four bits gives 0xF060 again, so
    // it closes.
    dialog.SysCommand(SC_CLOSE | 0x2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

// The two pictures differ in size and colour, so a lookup by size tells which one it found.
TEST(Icons, BigAndSmallBothReachTheWindow) {
    SampleDialog dialog;
    QPixmap big(32, 32);
    big.fill(Qt::red);
    QPixmap small(16, 16);
    small.fill(Qt::blue);
    dialog.SetIcon(QIcon(big), true);
    // The second call must add to the window's icon: if it replaced the first, the request for 32
    // pixels would come back blue.
    dialog.SetIcon(QIcon(small), false);
    const QIcon icon = dialog.windowIcon();
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(dialog.GetIcon(true).pixmap(32, 32).toImage().pixelColor(1, 1), QColor(Qt::red));
}

}  // namespace
}  // namespace oskaren::platform::testing
