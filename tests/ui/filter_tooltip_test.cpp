// The code and mask fields' tooltip: what the texts let through for the port's frame format and
// filter mode, kept up as the user types and chooses, and never a change to what a write sends.

#include "ui/filter_tooltip.h"

#include <gtest/gtest.h>

#include "res/texts.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

// The first line while the port's receive-all box is ticked, as it is from the start.
const std::string TICKED =
    "已勾选“不滤波(即接收所有)”：网关接收所有帧，不看验收码和屏蔽码。验收码和屏蔽码只在取消勾选后"
    "起作用，届时：\n";

class FilterToolTipTest : public WindowTest {
protected:
    std::string ToolTip(int id) const { return Widget(id)->toolTip().toStdString(); }
};

TEST_F(FilterToolTipTest, SingleFilterFollowsTheTextsAndTheFrameFormat) {
    for (const int id : {res::IDC_CODE_A, res::IDC_MASK_A, res::IDC_CODE_B, res::IDC_MASK_B}) {
        EXPECT_EQ(ToolTip(id), TICKED + "通过：所有标识符") << id;
    }
    Type(res::IDC_CODE_A, "24 00 00 00");
    Type(res::IDC_MASK_A, "01 ff ff ff");
    EXPECT_EQ(ToolTip(res::IDC_CODE_A), TICKED + "通过：标识符 0x120-0x12F（16 个）");
    EXPECT_EQ(ToolTip(res::IDC_MASK_A), TICKED + "通过：标识符 0x120-0x12F（16 个）");
    EXPECT_EQ(ToolTip(res::IDC_CODE_B), TICKED + "通过：所有标识符") << "port B is not port A";

    Type(res::IDC_MASK_A, "01 EF 00 FF");  // data frames only, first data byte 0x00
    EXPECT_EQ(ToolTip(res::IDC_CODE_A),
              TICKED + "通过：标识符 0x120-0x12F（16 个），仅数据帧，数据字节 1 为 0x00/0xFF");
    Type(res::IDC_MASK_A, "01 FF FF FF");

    // A new frame format rewrites the texts (receive all, as the box is ticked), then the same
    // texts mean other identifiers.
    Choose(res::IDC_FRAME_A, 1);
    EXPECT_EQ(ToolTip(res::IDC_MASK_A), TICKED + "通过：所有标识符");
    Type(res::IDC_CODE_A, "24 00 00 00");
    Type(res::IDC_MASK_A, "01 FF FF FF");
    EXPECT_EQ(ToolTip(res::IDC_MASK_A),
              TICKED + "通过：标识符 0x04800000-0x04BFFFFF（4194304 个）");

    Type(res::IDC_CODE_A, "24 00");
    EXPECT_EQ(ToolTip(res::IDC_CODE_A), TICKED + res::FILTER_TIP_GROUPS_SINGLE);
}

TEST_F(FilterToolTipTest, DualFilterSaysEachFilter) {
    Choose(res::IDC_FILTER_MODE_B, 1);
    EXPECT_EQ(ToolTip(res::IDC_CODE1_B),
              TICKED + "滤波器 1 通过：所有标识符\n滤波器 2 通过：所有标识符");
    Type(res::IDC_CODE1_B, "20 00");
    Type(res::IDC_MASK1_B, "00 1F");
    EXPECT_EQ(ToolTip(res::IDC_MASK2_B),
              TICKED + "滤波器 1 通过：标识符 0x100（1 个）\n滤波器 2 通过：所有标识符");
    // The second pair also holds the low nibble of filter 1's data byte.
    Type(res::IDC_CODE2_B, "40 02");
    Type(res::IDC_MASK2_B, "00 00");
    EXPECT_EQ(ToolTip(res::IDC_CODE2_B),
              TICKED +
                  "滤波器 1 通过：标识符 0x100（1 个），数据字节 1 为 0x02/0x0F\n"
                  "滤波器 2 通过：标识符 0x200（1 个），仅数据帧");

    Choose(res::IDC_FRAME_B, 1);  // extended: each filter compares ID.28-13
    for (const auto& [id, text] : {std::pair{res::IDC_CODE1_B, "20 00"},
                                   {res::IDC_CODE2_B, "40 02"},
                                   {res::IDC_MASK1_B, "00 00"},
                                   {res::IDC_MASK2_B, "00 00"}}) {
        Type(id, text);
    }
    EXPECT_EQ(ToolTip(res::IDC_CODE1_B),
              TICKED +
                  "滤波器 1 通过：标识符 0x04000000-0x04001FFF（8192 个）\n"
                  "滤波器 2 通过：标识符 0x08004000-0x08005FFF（8192 个）");

    Choose(res::IDC_FILTER_MODE_B, 0);
    EXPECT_EQ(ToolTip(res::IDC_CODE_B), TICKED + "通过：所有标识符");
}

// The receive-all box tells, before code and mask, what it asks of the gateway: in its own
// tooltip, and while it is ticked first in theirs.
TEST_F(FilterToolTipTest, TheReceiveAllBoxSaysWhatItAsksOfTheGateway) {
    for (const int box : {res::IDC_NO_FILTER_A, res::IDC_NO_FILTER_B}) {
        EXPECT_EQ(ToolTip(box),
                  "勾选时网关接收所有帧，不看验收码和屏蔽码；验收码和屏蔽码只在取消勾选后起作用。");
    }
    Type(res::IDC_CODE_A, "24 00 00 00");
    Type(res::IDC_MASK_A, "01 FF FF FF");
    EXPECT_EQ(ToolTip(res::IDC_MASK_A), TICKED + "通过：标识符 0x120-0x12F（16 个）");

    // Cleared by the user, the window rewrites the mask to let nothing through.
    Click(res::IDC_NO_FILTER_A);
    ASSERT_FALSE(Check(res::IDC_NO_FILTER_A)->isChecked());
    Type(res::IDC_MASK_A, "01 FF FF FF");
    EXPECT_EQ(ToolTip(res::IDC_CODE_A), "通过：标识符 0x120-0x12F（16 个）");
    EXPECT_EQ(ToolTip(res::IDC_CODE_B), TICKED + "通过：所有标识符") << "port B is not port A";

    // Ticked by the window itself with no text changed, as filling the form from a read does.
    Check(res::IDC_NO_FILTER_A)->setChecked(true);
    EXPECT_EQ(ToolTip(res::IDC_CODE_A), TICKED + "通过：标识符 0x120-0x12F（16 个）");
}

TEST_F(FilterToolTipTest, ReadsButChangesNothing) {
    Type(res::IDC_CODE_A, "24 00 00 00");
    m_dlg->UpdateData(true);
    const ConfigForm before = m_dlg->m_form;
    QHelpEvent show(QEvent::ToolTip, Widget(res::IDC_CODE_A)->rect().center(),
                    Widget(res::IDC_CODE_A)->mapToGlobal(Widget(res::IDC_CODE_A)->rect().center()));
    QApplication::sendEvent(Widget(res::IDC_CODE_A), &show);
    m_dlg->UpdateData(true);
    EXPECT_EQ(m_dlg->m_form.m_codeA, before.m_codeA);
    EXPECT_EQ(m_dlg->m_form.m_maskA, before.m_maskA);
    EXPECT_EQ(m_dlg->m_form.m_portBytesA, PortBytes{});
    EXPECT_EQ(List(res::IDC_FRAME_A)->currentIndex(), 0);
}

// Lists that show what a read brought and no list item: a filter mode other than 0 reads the
// dual-filter texts, as a write does; a frame format that is neither says so.
TEST(FilterToolTipText, ValuesNoListShows) {
    const FilterFieldTexts texts{"00 00 00 01", "FF FF FF FF", "20 00", "00 00", "00 1F", "FF FF"};
    EXPECT_EQ(FilterToolTip::Text(texts, 0, 5, false).toStdString(),
              "滤波器 1 通过：标识符 0x100（1 个）\n滤波器 2 通过：所有标识符");
    EXPECT_EQ(FilterToolTip::Text(texts, 2, 0, false).toStdString(),
              res::FILTER_TIP_NO_FRAME_FORMAT);
    EXPECT_EQ(FilterToolTip::Text(texts, -1, 0, false).toStdString(),
              res::FILTER_TIP_NO_FRAME_FORMAT);
}

// A text a write would refuse: the number of groups the mode's fields take when a text has
// another, else that each group is one hex byte.
TEST(FilterToolTipText, SaysWhyAWriteWouldRefuseTheTexts) {
    const struct {
        FilterFieldTexts texts;
        int filterMode;
        const char* tip;
    } cases[] = {
        {{"24 00", "FF FF FF FF", "", "", "", ""}, 0, res::FILTER_TIP_GROUPS_SINGLE},
        {{"24 00 00 00", "FF FF FF FF 00", "", "", "", ""}, 0, res::FILTER_TIP_GROUPS_SINGLE},
        {{"G1 00 00 00", "FF FF FF FF", "", "", "", ""}, 0, res::FILTER_TIP_UNREADABLE},
        {{"123 00 00 00", "FF FF FF FF", "", "", "", ""}, 0, res::FILTER_TIP_UNREADABLE},
        // Both faults: the count, the one to mend first.
        {{"G1 00", "FF FF FF FF", "", "", "", ""}, 0, res::FILTER_TIP_GROUPS_SINGLE},
        {{"", "", "12 34 56", "00 00", "FF FF", "FF FF"}, 1, res::FILTER_TIP_GROUPS_DUAL},
        {{"", "", "12 34", "00 00", "FF FF", ""}, 1, res::FILTER_TIP_GROUPS_DUAL},
        {{"", "", "12 34", "00 0G", "FF FF", "FF FF"}, 1, res::FILTER_TIP_UNREADABLE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterToolTip::Text(c.texts, 0, c.filterMode, false).toStdString(), c.tip)
            << "«" << c.texts.code << "» «" << c.texts.mask << "» «" << c.texts.code1 << "»";
    }
}

// Remote frames carry no data, so a filter of remote frames only names no data byte.
TEST(FilterToolTipText, RemoteFramesOnlyNameNoDataByte) {
    const FilterFieldTexts remote{"24 10 12 00", "00 0F 00 FF", "", "", "", ""};
    EXPECT_EQ(FilterToolTip::Text(remote, 0, 0, false).toStdString(),
              "通过：标识符 0x120（1 个），仅远程帧");
    const FilterFieldTexts data{"24 00 12 00", "00 0F 00 FF", "", "", "", ""};
    EXPECT_EQ(FilterToolTip::Text(data, 0, 0, false).toStdString(),
              "通过：标识符 0x120（1 个），仅数据帧，数据字节 1 为 0x12/0xFF");
}

}  // namespace
}  // namespace oskaren::test
