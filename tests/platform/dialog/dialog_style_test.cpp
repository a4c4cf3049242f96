// The application's style gives the main window's drop-down lists the field, text place and
// popup that a style sheet on each list gave them: the same size hints, the same pixels, a
// plain list below the field, and room for every item's text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>

#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_style.h"
#include "res/dialogs.h"

namespace oskaren::platform {
namespace {

// What the lists were made with before: the base style under one style sheet per list.
constexpr char kFormerListSheet[] = "QComboBox { combobox-popup: 0; padding-left: 2px; }";

struct PopupPlace {
    QRect relativeToField;  // the popup's frame, from the field's top-left corner
    int rowHeight = 0;
};

PopupPlace DropDown(QComboBox& list) {
    list.showPopup();
    QWidget* popup = list.view()->window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    const PopupPlace place{popup->geometry().translated(-list.mapToGlobal(QPoint(0, 0))),
                           list.view()->sizeHintForRow(0)};
    list.hidePopup();
    return place;
}

QRect TextField(const QComboBox& list) {
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = false;
    option.frame = true;
    return list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                        &list);
}

class DialogStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create());
        m_dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
        const auto* style = dynamic_cast<const DialogStyle*>(QApplication::style());
        ASSERT_NE(style, nullptr) << "the dialog did not install its style";
        m_baseName = style->baseStyle()->name();
    }

    // A list made the former way, over the dialog's own, with its items, place and choice.
    std::unique_ptr<QComboBox> FormerList(const QComboBox& list) {
        auto former = std::make_unique<QComboBox>(&m_dialog);
        m_formerStyles.emplace_back(QStyleFactory::create(m_baseName));
        former->setStyle(m_formerStyles.back().get());
        former->setStyleSheet(QString::fromLatin1(kFormerListSheet));
        for (int i = 0; i < list.count(); ++i) {
            former->addItem(list.itemText(i));
        }
        former->setMaxVisibleItems(list.maxVisibleItems());
        former->setCurrentIndex(list.currentIndex());
        former->setGeometry(list.geometry());
        former->show();
        return former;
    }

    CDialog m_dialog{res::ConfigDialogTemplate()};
    QString m_baseName;
    std::vector<std::unique_ptr<QStyle>> m_formerStyles;
};

TEST_F(DialogStyleTest, ListsLookAndMeasureAsTheyDidUnderTheirStyleSheet) {
    int lists = 0;
    for (const ControlTemplate& ctl : m_dialog.Template().controls) {
        if (ctl.kind != ControlKind::DropList) {
            continue;
        }
        ++lists;
        SCOPED_TRACE("list " + std::to_string(ctl.id));
        auto* list = qobject_cast<QComboBox*>(m_dialog.GetDlgItem(ctl.id)->Widget());
        ASSERT_NE(list, nullptr);
        // The first item of the baud lists is blank; show one with text.
        list->setCurrentIndex(list->count() - 1);
        const std::unique_ptr<QComboBox> former = FormerList(*list);

        EXPECT_EQ(list->sizeHint(), former->sizeHint());
        EXPECT_EQ(list->minimumSizeHint(), former->minimumSizeHint());
        EXPECT_EQ(list->height(), former->sizeHint().height());
        EXPECT_EQ(list->style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr, list), 0);
        EXPECT_EQ(list->grab().toImage(), former->grab().toImage());

        list->setFocus(Qt::TabFocusReason);
        const QImage focused = list->grab().toImage();
        former->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(focused, former->grab().toImage());

        const PopupPlace popup = DropDown(*list);
        const PopupPlace formerPopup = DropDown(*former);
        EXPECT_EQ(popup.relativeToField, formerPopup.relativeToField);
        EXPECT_EQ(popup.rowHeight, formerPopup.rowHeight);
        EXPECT_GE(popup.relativeToField.top(), list->height() - 1) << "not below the field";
    }
    EXPECT_EQ(lists, 8);
}

TEST_F(DialogStyleTest, EveryItemFitsItsListsField) {
    for (const ListData& data : m_dialog.Template().lists) {
        auto* list = qobject_cast<QComboBox*>(m_dialog.GetDlgItem(data.controlId)->Widget());
        ASSERT_NE(list, nullptr);
        // The base style draws the text one pixel in from the field on either side.
        const int room = TextField(*list).width() - 2;
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), room)
                << list->itemText(i).toStdString();
        }
    }
}

}  // namespace
}  // namespace oskaren::platform
