// The handlers that only rewrite the form's fields: baud presets, the field-set refresh, the
// receive-all mask and the frame-format rewrite.

#include <gtest/gtest.h>

#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

using FormHandlersTest = WindowTest;

TEST_F(FormHandlersTest, BaudChoiceFillsOnlyThatPortsBtrFields) {
    struct Case {
        const char* name;
        int list;
        int index;
        int btr0, btr1;
        const char* expected0;
        const char* expected1;
        int other0, other1;
    };
    const Case cases[] = {
        {"666Kbps on B", res::IDC_BAUD_B, 13, res::IDC_BTR0_B, res::IDC_BTR1_B, "80", "B6",
         res::IDC_BTR0_A, res::IDC_BTR1_A},
        {"5Kbps on A", res::IDC_BAUD_A, 1, res::IDC_BTR0_A, res::IDC_BTR1_A, "BF", "FF",
         res::IDC_BTR0_B, res::IDC_BTR1_B},
        {"custom on A", res::IDC_BAUD_A, 16, res::IDC_BTR0_A, res::IDC_BTR1_A, "00", "00",
         res::IDC_BTR0_B, res::IDC_BTR1_B},
        {"blank item on B", res::IDC_BAUD_B, 0, res::IDC_BTR0_B, res::IDC_BTR1_B, "00", "00",
         res::IDC_BTR0_A, res::IDC_BTR1_A},
    };
    // Each row picks an entry other than the list's current one, so each choice is a real change:
    // from 15 on both ports, A goes to 1 and then 16, and B goes to 13 and then 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marker texts show both effects: 1 and 2 must be replaced by the preset, while 3 and 4 on
        // the other port must survive.
        Type(c.btr0, "1");
        Type(c.btr1, "2");
        Type(c.other0, "3");
        Type(c.other1, "4");

        Choose(c.list, c.index);

        EXPECT_EQ(Text(c.btr0), c.expected0);
        EXPECT_EQ(Text(c.btr1), c.expected1);
        EXPECT_EQ(Text(c.other0), "3");
        EXPECT_EQ(Text(c.other1), "4");
    }
}

// Picking the rate already selected changes no selection, so it must not wipe typed values.
TEST_F(FormHandlersTest, ChoosingTheSelectedRateAgainKeepsTypedBtrValues) {
    Type(res::IDC_BTR0_A, "7F");

    // Entry 15 is the one the window opens with, so no preset is applied: BTR0 keeps 7F and BTR1
    // keeps its opening 14.
    Choose(res::IDC_BAUD_A, 15);

    EXPECT_EQ(Text(res::IDC_BTR0_A), "7F");
    EXPECT_EQ(Text(res::IDC_BTR1_A), "14");

    Choose(res::IDC_BAUD_A, 14);  // 800Kbps: 00 16
    EXPECT_EQ(Text(res::IDC_BTR0_A), "00");
    EXPECT_EQ(Text(res::IDC_BTR1_A), "16");
}

TEST_F(FormHandlersTest, FilterModeShowsOneSetAndEachSetKeepsItsOwnTexts) {
    Type(res::IDC_CODE_A, "11 22 33 44");

    Choose(res::IDC_FILTER_MODE_A, 1);

    for (int id : {res::IDC_CODE1_A, res::IDC_CODE2_A, res::IDC_MASK1_A, res::IDC_MASK2_A}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    EXPECT_FALSE(Shown(res::IDC_CODE_A));
    EXPECT_FALSE(Shown(res::IDC_MASK_A));
    // The dual fields show their own opening texts. Switching modes does not split the 11 22 33 44
    // of the single field into them, unlike a read, which fills both sets from the same bytes.
    EXPECT_EQ(Text(res::IDC_CODE1_A), "00 01");
    EXPECT_EQ(Text(res::IDC_MASK2_A), "FF FF");
    // Port B keeps its single set.
    EXPECT_TRUE(Shown(res::IDC_CODE_B));
    EXPECT_FALSE(Shown(res::IDC_CODE1_B));

    // A single digit is kept as it is, since switching modes does not check or rewrite the texts.
    Type(res::IDC_CODE2_A, "5");
    Choose(res::IDC_FILTER_MODE_A, 0);

    EXPECT_TRUE(Shown(res::IDC_CODE_A));
    EXPECT_TRUE(Shown(res::IDC_MASK_A));
    EXPECT_FALSE(Shown(res::IDC_CODE2_A));
    EXPECT_EQ(Text(res::IDC_CODE_A), "11 22 33 44");
    EXPECT_EQ(Text(res::IDC_CODE2_A), "5");
}

// A refresh hides all six fields, in their order, before it shows one set again: a focus in
// the shown set moves on as that hiding moves it, and a focus elsewhere stays.
TEST_F(FormHandlersTest, FilterModeRefreshMovesAFocusInTheFieldsAsHidingThemDoes) {
    struct Case {
        const char* name;
        int mode;  // the port's filter mode during the refresh
        int focused;
        int expectedFocus;
    };
    // A focus in the single set ends on the baud list and one in the dual set on the self-test
    // button, so hiding the six fields in a different order could change the expected results.
    const Case cases[] = {
        {"single code", 0, res::IDC_CODE_A, res::IDC_BAUD_A},
        {"single mask", 0, res::IDC_MASK_A, res::IDC_BAUD_A},
        // On to the second dual code field, hidden last, and on again past the disabled
        // version fields.
        {"first dual code", 1, res::IDC_CODE1_A, res::IDC_SELF_TEST},
        {"second dual mask", 1, res::IDC_MASK2_A, res::IDC_SELF_TEST},
        {"connect button", 0, res::IDC_CONNECT, res::IDC_CONNECT},
        {"port B's code", 0, res::IDC_CODE_B, res::IDC_CODE_B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the focus, because changing the mode refreshes the fields and could itself
        // move the focus.
        Choose(res::IDC_FILTER_MODE_A, c.mode);
        Widget(c.focused)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), Widget(c.focused));

        // Sends the notification by hand, so the refresh runs while the mode stays the same and
        // the focus movement is that of this refresh alone.
        m_dlg->OnCommand(res::IDC_FILTER_MODE_A, platform::Notification::SelChange);

        EXPECT_EQ(QApplication::focusWidget(), Widget(c.expectedFocus));
        EXPECT_EQ(Shown(res::IDC_CODE_A), c.mode == 0);
        EXPECT_EQ(Shown(res::IDC_CODE1_A), c.mode == 1);
    }
}

TEST_F(FormHandlersTest, ReceiveAllRewritesOnlyTheMaskFieldsOfTheShownSet) {
    struct Case {
        const char* name;
        int filterMode;
        bool checkedAfterClick;
        const char* single;  // IDC_MASK_A afterwards
        const char* dual;    // both dual mask fields afterwards
    };
    // Row order matters: the box starts checked and each click toggles it, so the states run
    // unchecked, checked, unchecked, checked. Changing the filter mode between rows does not touch
    // it.
    const Case cases[] = {
        {"single, unchecked", 0, false, "00 00 00 00", "x"},
        {"single, checked", 0, true, "FF FF FF FF", "x"},
        {"dual, unchecked", 1, false, "x", "00 00"},
        {"dual, checked", 1, true, "x", "FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(res::IDC_FILTER_MODE_A, c.filterMode);
        // Set on the controls directly, so the hidden mask set gets its marker too. After the
        // click x must still be there, which shows that only the visible set was rewritten.
        m_dlg->GetDlgItem(res::IDC_MASK_A)->SetWindowText("x");
        m_dlg->GetDlgItem(res::IDC_MASK1_A)->SetWindowText("x");
        m_dlg->GetDlgItem(res::IDC_MASK2_A)->SetWindowText("x");
        m_dlg->GetDlgItem(res::IDC_CODE_A)->SetWindowText("c");
        m_dlg->GetDlgItem(res::IDC_MASK_B)->SetWindowText("b");

        Click(res::IDC_NO_FILTER_A);

        ASSERT_EQ(Check(res::IDC_NO_FILTER_A)->isChecked(), c.checkedAfterClick);
        EXPECT_EQ(Text(res::IDC_MASK_A), c.single);
        EXPECT_EQ(Text(res::IDC_MASK1_A), c.dual);
        EXPECT_EQ(Text(res::IDC_MASK2_A), c.dual);
        EXPECT_EQ(Text(res::IDC_CODE_A), "c");
        EXPECT_EQ(Text(res::IDC_MASK_B), "b");
    }
}

TEST_F(FormHandlersTest, FrameFormatRewritesThatPortsMaskAndCodeWhicheverFormat) {
    struct Case {
        const char* name;
        int format;
    };
    // Port B with single filter and receive-all checked, as the window opens.
    for (const Case& c : {Case{"extended", 1}, Case{"standard", 0}}) {
        SCOPED_TRACE(c.name);
        Type(res::IDC_MASK_B, "12");
        Type(res::IDC_CODE_B, "34");
        Type(res::IDC_MASK_A, "56");

        Choose(res::IDC_FRAME_B, c.format);

        // The mask follows the receive-all box, which is checked, while the code gets the same
        // text for either format.
        EXPECT_EQ(Text(res::IDC_MASK_B), "FF FF FF FF");
        EXPECT_EQ(Text(res::IDC_CODE_B), "00 00 00 01");
        EXPECT_EQ(Text(res::IDC_MASK_A), "56");
    }
}

TEST_F(FormHandlersTest, FrameFormatInDualModeRewritesTheDualFields) {
    Choose(res::IDC_FILTER_MODE_A, 1);
    // The box decides the mask text, so the frame-format change below has to write 00 00 rather
    // than FF FF.
    Click(res::IDC_NO_FILTER_A);  // now unchecked
    Type(res::IDC_CODE1_A, "AA");
    Type(res::IDC_CODE2_A, "BB");
    Type(res::IDC_CODE_B, "CC");

    Choose(res::IDC_FRAME_A, 1);

    EXPECT_EQ(Text(res::IDC_CODE1_A), "00 01");
    EXPECT_EQ(Text(res::IDC_CODE2_A), "00 01");
    EXPECT_EQ(Text(res::IDC_MASK1_A), "00 00");
    EXPECT_EQ(Text(res::IDC_MASK2_A), "00 00");
    // This test types nothing into the single code, so unlike the dual codes it has no marker that
    // would show whether it was rewritten.
    EXPECT_EQ(Text(res::IDC_CODE_A), "00 00 00 01");
    EXPECT_EQ(Text(res::IDC_CODE_B), "CC");
}

}  // namespace
}  // namespace oskaren::test
