// The BTR fields' tooltip: the bit timing the texts ask for, kept up as the user types and
// chooses, and never a change to what a write would send.

#include "ui/btr_tooltip.h"

#include <gtest/gtest.h>

#include "model/btr_presets.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

class BtrToolTipTest : public WindowTest {
protected:
    std::string ToolTip(int id) const { return Widget(id)->toolTip().toStdString(); }
};

TEST_F(BtrToolTipTest, DecodesTheTextsAndWarnsWhenTheListSaysOtherwise) {
    // The initial texts are the preset of the initial "1000Kbps".
    const std::string initial = "位速率：1000 kbit/s\n采样点：75 %\nSJW：1\n采样：每位一次";
    for (int id : {res::IDC_BTR0_A, res::IDC_BTR1_A, res::IDC_BTR0_B, res::IDC_BTR1_B}) {
        EXPECT_EQ(ToolTip(id), initial) << id;
    }

    Type(res::IDC_BTR1_A, "b6");
    const std::string typed =
        "位速率：666.667 kbit/s\n采样点：66.667 %\nSJW：1\n采样：每位三次\n警告：波特率列表选的是 "
        "1000Kbps。\n位速率与 666Kbps 的预设相同。";
    EXPECT_EQ(ToolTip(res::IDC_BTR0_A), typed);
    EXPECT_EQ(ToolTip(res::IDC_BTR1_A), typed);
    EXPECT_EQ(ToolTip(res::IDC_BTR0_B), initial) << "port B is not port A";

    Type(res::IDC_BTR0_A, "8");
    Choose(res::IDC_BAUD_A, 13);  // 666Kbps: its preset 80 B6 replaces the texts
    EXPECT_EQ(ToolTip(res::IDC_BTR0_A),
              "位速率：666.667 kbit/s\n采样点：66.667 %\nSJW：3\n采样：每位三次");

    Type(res::IDC_BTR0_B, "G1");
    EXPECT_EQ(ToolTip(res::IDC_BTR1_B),
              "BTR0 和 BTR1 不构成位定时：每个都必须是一个十六进制字节（如 1C）。");
    Type(res::IDC_BTR0_B, "1C5");
    EXPECT_EQ(ToolTip(res::IDC_BTR1_B),
              "BTR0 和 BTR1 不构成位定时：每个都必须是一个十六进制字节（如 1C）。");
}

TEST_F(BtrToolTipTest, CustomAndBlankItemsNameNoRateToDifferFrom) {
    for (const int item : {16, 0}) {
        SCOPED_TRACE(item);
        Choose(res::IDC_BAUD_B, item);
        Type(res::IDC_BTR0_B, "03");
        Type(res::IDC_BTR1_B, "1C");
        EXPECT_EQ(ToolTip(res::IDC_BTR0_B),
                  "位速率：125 kbit/s\n采样点：87.5 %\nSJW：1\n采样：每位一次");
    }
}

// Values typed under "custom" that are no preset still name the item with their rate.
TEST_F(BtrToolTipTest, NamesThePresetWithTheSameRate) {
    Choose(res::IDC_BAUD_A, 16);
    Type(res::IDC_BTR0_A, "00");
    Type(res::IDC_BTR1_A, "05");
    EXPECT_EQ(ToolTip(res::IDC_BTR1_A),
              "位速率：1000 kbit/s\n采样点：87.5 %\nSJW：1\n采样：每位一次\n位速率与 1000Kbps "
              "的预设相同。\n注意：不符合位定时规则：TSEG2 少于 2 个时间份额。");
    Type(res::IDC_BTR0_A, "05");
    Type(res::IDC_BTR1_A, "1C");  // 83.333 kbit/s: no item has it
    EXPECT_EQ(ToolTip(res::IDC_BTR0_A),
              "位速率：83.333 kbit/s\n采样点：87.5 %\nSJW：1\n采样：每位一次");
}

// A timing that breaks a bit-timing rule ends with the rules it breaks; one that keeps them all
// (every preset) has no such line.
TEST(BtrToolTipText, NamesTheRulesATimingBreaks) {
    const struct {
        const char* btr0;
        const char* btr1;
        const char* last;  // the tooltip's last line
    } cases[] = {
        {"00", "1C", "采样：每位一次"},
        {"C0", "14", "注意：不符合位定时规则：SJW 长于 TSEG2。"},
        {"01", "01", "注意：不符合位定时规则：TSEG2 少于 2 个时间份额；每位少于 8 个时间份额。"},
        {"C0", "31", "注意：不符合位定时规则：每位少于 8 个时间份额；SJW 长于 TSEG1。"},
    };
    for (const auto& c : cases) {
        const std::string text = BtrToolTip::Text(c.btr0, c.btr1, 16).toStdString();
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.last) << c.btr0 << " " << c.btr1;
    }
    for (int item = 1; item <= 15; ++item) {
        const BtrPreset preset = LookupBtrPreset(item);
        EXPECT_EQ(BtrToolTip::Text(std::string(preset.btr0), std::string(preset.btr1), item)
                      .toStdString()
                      .find("注意"),
                  std::string::npos)
            << item;
    }
}

TEST_F(BtrToolTipTest, ReadsButChangesNothing) {
    Type(res::IDC_BTR0_A, "3");
    Type(res::IDC_BTR1_A, "2a");
    m_dlg->UpdateData(true);
    const ConfigForm before = m_dlg->m_form;
    for (int id : {res::IDC_BTR0_A, res::IDC_BTR1_A}) {
        QHelpEvent show(QEvent::ToolTip, Widget(id)->rect().center(),
                        Widget(id)->mapToGlobal(Widget(id)->rect().center()));
        QApplication::sendEvent(Widget(id), &show);
    }
    EXPECT_EQ(Text(res::IDC_BTR0_A), "3");
    EXPECT_EQ(Text(res::IDC_BTR1_A), "2a");
    EXPECT_EQ(List(res::IDC_BAUD_A)->currentIndex(), 15);
    m_dlg->UpdateData(true);
    EXPECT_EQ(m_dlg->m_form.m_btr0A, before.m_btr0A);
    EXPECT_EQ(m_dlg->m_form.m_baudIndexA, before.m_baudIndexA);
    EXPECT_EQ(m_dlg->m_form.m_portBytesA, PortBytes{});
    EXPECT_EQ(ToolTip(res::IDC_BTR0_A),
              "位速率：133.333 kbit/s\n采样点：80 "
              "%\nSJW：1\n采样：每位一次\n警告：波特率列表选的是 1000Kbps。");
}

}  // namespace
}  // namespace oskaren::test
