/*
 * Pins the table that ties form members to window controls. One test walks FORM_BINDINGS next to a
 * literal copy and compares order, member name, control number and kind, so moving a row or
 * renumbering a control makes it fail. The other writes through the table's member pointers into a
 * real form and reads the values back by member name, which catches a row that points at the wrong
 * member. No window is opened.
 */
#include "ui/form_bindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace oskaren {
namespace {

TEST(FormBindings, RowsInExchangeOrderWithTheirControls) {
    const struct {
        const char* member;
        int id;
        BindingKind kind;
    } expected[] = {
        {"m_noFilterA", 1007, BindingKind::CheckState},
        {"m_noFilterB", 1018, BindingKind::CheckState},
        {"m_baudIndexA", 1004, BindingKind::ListIndex},
        {"m_baudIndexB", 1023, BindingKind::ListIndex},
        {"m_filterModeA", 1012, BindingKind::ListIndex},
        {"m_filterModeB", 1024, BindingKind::ListIndex},
        {"m_comPortIndex", 1005, BindingKind::ListIndex},
        {"m_direction", 1008, BindingKind::ListIndex},
        {"m_btr0A", 1009, BindingKind::Text},
        {"m_btr1A", 1011, BindingKind::Text},
        {"m_btr0B", 1013, BindingKind::Text},
        {"m_btr1B", 1014, BindingKind::Text},
        {"m_codeA", 1016, BindingKind::Text},
        {"m_code1A", 1031, BindingKind::Text},
        {"m_code2A", 1033, BindingKind::Text},
        {"m_codeB", 1021, BindingKind::Text},
        {"m_code1B", 1032, BindingKind::Text},
        {"m_code2B", 1036, BindingKind::Text},
        {"m_maskA", 1017, BindingKind::Text},
        {"m_mask1A", 1034, BindingKind::Text},
        {"m_mask2A", 1035, BindingKind::Text},
        {"m_maskB", 1022, BindingKind::Text},
        {"m_mask1B", 1037, BindingKind::Text},
        {"m_mask2B", 1038, BindingKind::Text},
        {"m_fwVersion", 1020, BindingKind::Text},
        {"m_hwVersion", 1019, BindingKind::Text},
        {"m_frameFormatA", 1015, BindingKind::ListIndex},
        {"m_frameFormatB", 1028, BindingKind::ListIndex},
    };
    // Stops before the loop if the sizes differ, because the loop runs over FORM_BINDINGS and
    // would read past the end of a shorter expected.
    ASSERT_EQ(std::size(expected), FORM_BINDINGS.size());
    for (std::size_t i = 0; i < FORM_BINDINGS.size(); ++i) {
        const FormBinding& b = FORM_BINDINGS[i];
        EXPECT_STREQ(b.member, expected[i].member) << "row " << i + 2;
        EXPECT_EQ(b.controlId, expected[i].id) << b.member;
        EXPECT_EQ(b.kind, expected[i].kind) << b.member;
        // A row has one of its two member pointers set, and its kind says which. The next test
        // relies on this when it picks the pointer by kind.
        EXPECT_EQ(b.text != nullptr, b.kind == BindingKind::Text) << b.member;
        EXPECT_EQ(b.integer != nullptr, b.kind != BindingKind::Text) << b.member;
    }
}

TEST(FormBindings, EachRowReachesItsOwnMember) {
    // Write a distinct value through every row and read it back through the named members.
    ConfigForm form;
    int next = 100;
    for (const FormBinding& b : FORM_BINDINGS) {
        if (b.kind == BindingKind::Text) {
            form.*b.text = b.member;
        } else {
            // Only integer rows draw a number, in table order: the first eight get 100 to 107, and
            // the two frame formats at the end get 108 and 109.
            form.*b.integer = next++;
        }
    }
    EXPECT_EQ(form.m_noFilterA, 100);
    EXPECT_EQ(form.m_direction, 107);
    EXPECT_EQ(form.m_frameFormatB, 109);
    EXPECT_EQ(form.m_btr0A, "m_btr0A");
    EXPECT_EQ(form.m_code2B, "m_code2B");
    EXPECT_EQ(form.m_mask1A, "m_mask1A");
    EXPECT_EQ(form.m_hwVersion, "m_hwVersion");
    std::set<std::string> texts;
    for (const FormBinding& b : FORM_BINDINGS) {
        if (b.kind == BindingKind::Text) {
            texts.insert(form.*b.text);
        }
    }
    // If two rows shared a text member, the later name would replace the earlier one and the set
    // would hold fewer than the 18 text rows.
    EXPECT_EQ(texts.size(), 18u);  // no two rows share a member
}

}  // namespace
}  // namespace oskaren
