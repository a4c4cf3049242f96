// Controls made from a template: kinds, order, places, initial states, frame and font.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dialog/dialog.h"
#include "platform/dialog/fonts.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

// Looking up a control gives null until Create has run, so nothing may be fetched and used before
// it.
TEST(DialogBuild, NoControlsBeforeCreation) {
    SampleDialog dialog;
    EXPECT_EQ(dialog.GetDlgItem(ID_BUTTON), nullptr);
}

TEST(DialogBuild, ControlsFollowTheTemplateInKindPlaceAndState) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // A second Create is refused. The checks below run after it, so they also show that the
    // refused call added no second set of controls.
    EXPECT_FALSE(dialog.Create());
    const DialogTemplate t = SampleTemplate();

    // Qt keeps children in stacking order, bottom first: top down, they are the template's
    // controls in template order (the first control lies on top).
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> controls;
    for (QWidget* child : children) {
        // A child that is a window of its own, such as a popup, does not come from the template.
        if (!child->isWindow()) {
            controls.insert(controls.begin(), child);
        }
    }
    // Stops the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(controls.size(), t.controls.size());

    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& ctl = t.controls[i];
        QWidget* widget = controls[i];
        SCOPED_TRACE(ctl.text + " #" + std::to_string(i));
        // Static controls share this id, so they cannot be looked up by it and are matched by
        // their position in the order alone.
        if (ctl.id != IDC_STATIC) {
            ASSERT_NE(dialog.GetDlgItem(ctl.id), nullptr);
            EXPECT_EQ(dialog.GetDlgItem(ctl.id)->Widget(), widget);
        }
        const QRect expected = dialog.MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy));
        // The position holds for every kind, but the size is left to the cases below, since a
        // closed drop list is lower than its template rectangle.
        EXPECT_EQ(widget->pos(), expected.topLeft());
        switch (ctl.kind) {
            case ControlKind::PushButton: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_FALSE(button->isDefault());
                // An auto-default button can become the default one when it gets the focus, so
                // this flag must be off as well for Enter not to press it.
                EXPECT_FALSE(button->autoDefault());
                EXPECT_EQ(button->text().toStdString(), ctl.text);
                EXPECT_EQ(widget->size(), expected.size());
                break;
            }
            case ControlKind::CheckBox:
                ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
                EXPECT_EQ(widget->size(), expected.size());
                break;
            case ControlKind::DropList: {
                auto* list = qobject_cast<QComboBox*>(widget);
                ASSERT_NE(list, nullptr);
                EXPECT_FALSE(list->isEditable());
                EXPECT_EQ(widget->width(), expected.width());
                EXPECT_LT(widget->height(), expected.height());  // the rest is the drop-down
                break;
            }
            case ControlKind::Edit:
                ASSERT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
                EXPECT_EQ(widget->size(), expected.size());
                break;
            case ControlKind::Label:
                ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->text().toStdString(), ctl.text);
                break;
            case ControlKind::GroupBox:
                ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title().toStdString(), ctl.text);
                break;
            default:
                break;
        }
        EXPECT_EQ(widget->isEnabled(), !ctl.disabled);
        // Qt calls a child visible only while its parents are shown too, so this also relies on
        // Create having shown the dialog.
        EXPECT_EQ(widget->isVisible(), !ctl.hidden);
    }
}

TEST(DialogBuild, DialogUnitsComeFromTheFont) {
    SampleDialog dialog;
    const QFontMetrics metrics(dialog.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters, rounded to the nearest pixel in integer steps: an
    // advance of 390 gives 390 / 26 = 15, then (15 + 1) / 2 = 8 for an average of 7.5.
    EXPECT_EQ(dialog.BaseUnitX(), (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    EXPECT_EQ(dialog.BaseUnitY(), metrics.height());
    // MulDiv rounding: 4 horizontal units are one average character, 8 vertical the height.
    EXPECT_EQ(dialog.MapDialogRect(QRect(4, 8, 8, 16)),
              QRect(dialog.BaseUnitX(), dialog.BaseUnitY(), 2 * dialog.BaseUnitX(),
                    2 * dialog.BaseUnitY()));

    // A bigger font makes a bigger dialog.
    DialogTemplate big = SampleTemplate();
    // Twice the 9 points of the sample font. The sizes are compared without Create, so the
    // constructor must already have set font, units and width.
    big.fontPointSize = 18;
    SampleDialog bigDialog(big);
    EXPECT_GT(bigDialog.BaseUnitY(), dialog.BaseUnitY());
    EXPECT_GT(bigDialog.width(), dialog.width());
}

TEST(DialogBuild, SongFontResolvesToAnInstalledChineseFont) {
    SampleDialog dialog;
    // QFontInfo tells the font that is really used, while family() of the QFont itself is only the
    // name that was asked for.
    const QString family = QFontInfo(dialog.font()).family();
    EXPECT_TRUE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family))
        << family.toStdString();
    // The exact face is checked only where it is installed; elsewhere any family that covers
    // Simplified Chinese will do.
    if (QFontDatabase::families().contains(QStringLiteral("AR PL UMing CN"))) {
        EXPECT_EQ(family.toStdString(), "AR PL UMing CN");
    }
    EXPECT_EQ(dialog.font().pointSize(), 9);
    // Asked for by the installed face itself, the one the template's face name resolves to, so
    // that no text searches the substitutes again.
    EXPECT_EQ(dialog.font().family(), QFontInfo(QFont(QStringLiteral("宋体"))).family());
    // A face that matches nothing comes back under its own name, not as an empty string or the
    // name of a fallback font.
    EXPECT_EQ(InstalledFace(QStringLiteral("No Such Face")), QStringLiteral("No Such Face"));
}

TEST(DialogBuild, FrameIsFixedWithMinimiseAndNoMaximise) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // The template's size is in dialog units and describes the client area, which is what
    // QWidget::size() measures, without the frame. Equal minimum and maximum sizes are what keep
    // the user from resizing the dialog.
    const QSize client = dialog.MapDialogRect(QRect(0, 0, 200, 120)).size();
    EXPECT_EQ(dialog.size(), client);
    EXPECT_EQ(dialog.minimumSize(), client);
    EXPECT_EQ(dialog.maximumSize(), client);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Sample");

    DialogTemplate noMinimise = SampleTemplate();
    noMinimise.minimizeBox = false;
    SampleDialog other(noMinimise);
    // Read without Create, so the window flags must be set by the constructor.
    EXPECT_FALSE(other.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(DialogBuild, ListsGetTheirItemsAndTheFormIsPushed) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* list = qobject_cast<QComboBox*>(dialog.GetDlgItem(ID_LIST)->Widget());
    ASSERT_EQ(list->count(), 4);
    // The first item has an empty text but is still an item: index 0 is a real choice, unlike -1
    // for no selection.
    EXPECT_EQ(list->itemText(0), QString());
    EXPECT_EQ(list->itemText(3), QStringLiteral("three"));
    EXPECT_EQ(list->currentIndex(), 2);
    // The popup is about as tall as the template's rectangle, not the whole list.
    EXPECT_GE(list->maxVisibleItems(), 1);
    // Qt's default is 10, so a smaller number proves that the limit was worked out from the
    // template.
    EXPECT_LT(list->maxVisibleItems(), 10);
    EXPECT_EQ(dialog.GetDlgItem(ID_EDIT)->GetWindowText(), " 00 01 ");
    EXPECT_EQ(dialog.GetDlgItem(ID_HIDDEN_EDIT)->GetWindowText(), "FF FF");
}

TEST(DialogBuild, TabOrderIsTemplateOrderAndFocusStartsAtTheFirstTabStop) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QWidget* button = dialog.GetDlgItem(ID_BUTTON)->Widget();
    // focusWidget() names the child that has the focus or would get it once the window is active,
    // so the test does not depend on the desktop activating the dialog.
    EXPECT_EQ(dialog.focusWidget(), button);

    // Tab visits enabled, shown tab stops only, in template order.
    std::vector<QWidget*> visited;
    QWidget* w = button;
    // Walks the focus chain as the Tab key would, one step per expected stop. The chain is a ring
    // that also holds the dialog, labels, and hidden and disabled controls, so the inner loop
    // skips whatever Tab would not stop at.
    for (int i = 0; i < 6; ++i) {
        visited.push_back(w);
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible() ||
               w == &dialog) {
            w = w->nextInFocusChain();
        }
    }
    const std::vector<QWidget*> expected = {
        button,
        dialog.GetDlgItem(ID_CHECK)->Widget(),
        dialog.GetDlgItem(ID_LIST)->Widget(),
        dialog.GetDlgItem(ID_EDIT)->Widget(),
        dialog.GetDlgItem(ID_STATUS)->Widget(),
        dialog.GetDlgItem(ID_OTHER_BUTTON)->Widget(),
    };
    EXPECT_EQ(visited, expected);
}

TEST(DialogBuild, OnInitDialogReturningFalseLeavesTheFocusAlone) {
    SampleDialog dialog;
    // Must be set before Create, because the first focus is given during that call.
    dialog.initialFocus = false;
    ASSERT_TRUE(dialog.Create());
    EXPECT_NE(dialog.focusWidget(), dialog.GetDlgItem(ID_BUTTON)->Widget());
}

TEST(DialogBuild, ClicksPassThroughAGroupBoxLyingAboveItsContents) {
    // The group box comes before the edit inside it, so it lies above it.
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const QWidget* status = dialog.GetDlgItem(ID_STATUS)->Widget();
    // childAt returns the topmost child that takes the mouse at this point, so a group box that
    // caught clicks would be returned in place of the edit.
    EXPECT_EQ(dialog.childAt(status->geometry().center()), status);
}

// With the dialog hidden, Qt's isVisible() is false for every child. IsWindowVisible must
// therefore answer from the control's own show or hide state, and a change made meanwhile must
// take effect when the dialog is shown again.
TEST(DialogBuild, ShowAndEnableChangeTheControlsOwnState) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.hide();
    CWnd* hidden = dialog.GetDlgItem(ID_HIDDEN_EDIT);
    CWnd* edit = dialog.GetDlgItem(ID_EDIT);
    EXPECT_FALSE(hidden->IsWindowVisible());
    EXPECT_TRUE(edit->IsWindowVisible());  // while the dialog is not on screen
    hidden->ShowWindow(SW_SHOW);
    edit->ShowWindow(SW_HIDE);
    EXPECT_TRUE(hidden->IsWindowVisible());
    EXPECT_FALSE(edit->IsWindowVisible());
    dialog.show();
    EXPECT_TRUE(hidden->Widget()->isVisible());
    EXPECT_FALSE(edit->Widget()->isVisible());

    CWnd* disabled = dialog.GetDlgItem(ID_DISABLED_EDIT);
    EXPECT_FALSE(disabled->IsWindowEnabled());
    disabled->EnableWindow(true);
    EXPECT_TRUE(disabled->IsWindowEnabled());
    dialog.GetDlgItem(ID_BUTTON)->EnableWindow(false);
    EXPECT_FALSE(dialog.GetDlgItem(ID_BUTTON)->IsWindowEnabled());
}

TEST(DialogBuild, WindowTextOfEachKind) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    struct Case {
        int id;
        std::string text;
        std::string readBack;
    };
    // The rows share one dialog and their order matters: "none such" matches no item, so the list
    // must keep "three" from the row before.
    const std::vector<Case> cases = {
        {ID_BUTTON, "连接", "连接"},
        {ID_CHECK, "不滤波", "不滤波"},
        {ID_EDIT, "  a b  ", "  a b  "},
        {ID_LIST, "three", "three"},  // selects the item with that text
        {ID_LIST, "none such", "three"},
    };
    for (const Case& c : cases) {
        dialog.GetDlgItem(c.id)->SetWindowText(c.text);
        EXPECT_EQ(dialog.GetDlgItem(c.id)->GetWindowText(), c.readBack) << c.text;
    }
}

// Each coordinate is (client size - icon size + 1) / 2 with integer division: a width of 100 gives
// (100 - 32 + 1) / 2 = 34, a height of 50 gives 19 / 2 = 9. A client smaller than the icon gives a
// negative origin, where a height of 2 and an icon of 16 make -13 / 2 = -6. The size must come
// from width() and height(), since QRect::right() and bottom() are one less than the Win32 edges.
TEST(IconPaintOrigin, CentresWithWin32WidthsAndTruncation) {
    struct Case {
        QRect client;
        int cx, cy;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {QRect(0, 0, 0, 0), 32, 32, QPoint(-15, -15)},  // truncation toward zero, not -16
        {QRect(0, 0, 100, 50), 32, 32, QPoint(34, 9)},
        {QRect(0, 0, 33, 32), 32, 32, QPoint(1, 0)},
        {QRect(0, 0, 1, 2), 32, 16, QPoint(-15, -6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconPaintOrigin(c.client, c.cx, c.cy), c.expected)
            << c.client.width() << "x" << c.client.height();
    }
}

}  // namespace
}  // namespace oskaren::platform::testing
