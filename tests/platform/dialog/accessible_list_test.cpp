// The dialogs' lists as assistive technology sees them: the accessible name, and the current
// item as text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QTest>

#include "platform/dialog/dialog.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

TEST(AccessibleList, NameIsTheAccessibleNameAndTextTheCurrentItem) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* list = qobject_cast<QComboBox*>(dialog.GetDlgItem(ID_LIST)->Widget());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    // Unnamed, it is known by what it shows, as before.
    EXPECT_EQ(face->text(QAccessible::Name), "two");

    list->setAccessibleName("Port A list");
    EXPECT_EQ(face->text(QAccessible::Name), "Port A list");
    EXPECT_EQ(face->text(QAccessible::Value), "two");
    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 3);
    EXPECT_EQ(text->text(0, text->characterCount()), "two");

    dialog.m_list = 3;
    dialog.UpdateData(false);
    EXPECT_EQ(text->text(0, text->characterCount()), "three");
    EXPECT_EQ(face->text(QAccessible::Name), "Port A list");

    // The dropped-down list is its child, so its items can be found and clicked.
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->object(), list->view());
    EXPECT_EQ(face->indexOfChild(face->child(0)), 0);
}

}  // namespace
}  // namespace oskaren::platform::testing
