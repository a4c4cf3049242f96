// An announcement as assistive technology sees it: a notification that carries the last text
// announced, with no pixels, focus or place among the window's controls. (That each text goes
// out as a notification shown is heard by the real screen reader in tests/e2e.)
#include <gtest/gtest.h>

#include <QAccessible>

#include "platform/dialog/announcement.h"
#include "tests/platform/dialog/test_dialog.h"

namespace oskaren::platform::testing {
namespace {

TEST(Announcement, IsAnInvisibleNotificationOfTheWindowWithTheLastText) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
    const int controls = window->childCount();
    QWidget* focus = dialog.focusWidget();

    Announcement news(&dialog);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&news);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Notification);
    EXPECT_TRUE(face->state().invisible);
    EXPECT_FALSE(face->state().focusable);
    EXPECT_FALSE(face->rect().isValid());
    EXPECT_EQ(face->parent(), window);
    EXPECT_EQ(face->childCount(), 0);
    EXPECT_EQ(face->text(QAccessible::Name), "");

    news.Announce("连接成功！");
    EXPECT_EQ(face->text(QAccessible::Name), "连接成功！");
    news.Announce("写入失败！");
    EXPECT_EQ(face->text(QAccessible::Name), "写入失败！");
    EXPECT_EQ(face->text(QAccessible::Description), "");

    EXPECT_EQ(window->childCount(), controls);
    EXPECT_EQ(dialog.focusWidget(), focus);
}

TEST(Announcement, OtherObjectsKeepTheirOwnFaces) {
    QObject plain;
    EXPECT_EQ(AccessibleAnnouncement(&plain), nullptr);
}

}  // namespace
}  // namespace oskaren::platform::testing
