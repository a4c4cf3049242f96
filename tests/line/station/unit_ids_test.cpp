// The run's scanned ids on their own: what each id's last unit was, and the bound on how many
// are kept.

#include "line/station/unit_ids.h"

#include <gtest/gtest.h>

namespace oskaren::line {
namespace {

using State = UnitIds::State;

TEST(UnitIds, TellsWhereAnIdIsBeingConfiguredAndHowItsLastUnitEnded) {
    UnitIds ids;
    EXPECT_EQ(ids.Look("A").state, State::New);
    ids.Start("A", 1, "COM3");
    const UnitIds::Seen configuring = ids.Look("A");
    EXPECT_EQ(configuring.state, State::Configuring);
    EXPECT_EQ(configuring.number, 1);
    EXPECT_EQ(configuring.port, "COM3");
    ids.Start("B", 2, "COM4");
    // Ending A must leave B, still on COM4, as it was.
    ids.Finish("A", 1, false);
    EXPECT_EQ(ids.Look("A").state, State::Failed);
    EXPECT_EQ(ids.Look("B").state, State::Configuring);
    ids.Start("A", 3, "COM3");
    ids.Finish("A", 3, true);
    const UnitIds::Seen passed = ids.Look("A");
    EXPECT_EQ(passed.state, State::Passed);
    EXPECT_EQ(passed.number, 3);
    // The port is told only while the id is being configured.
    EXPECT_EQ(passed.port, "");
    // B is still being configured and does not count towards the size; A counts once for its two
    // units.
    EXPECT_EQ(ids.Size(), 1u);
}

TEST(UnitIds, ForgetsTheIdsFirstScannedOnceMoreThanTheBoundAreKept) {
    UnitIds ids(2);
    int number = 0;
    // The second scan of A does not renew its place: with C there are three ids, and A goes
    // although its last unit, 3, is later than B's 2.
    for (const char* id : {"A", "B", "A", "C"}) {
        ++number;
        ids.Start(id, number, "COM3");
        ids.Finish(id, number, true);
    }
    EXPECT_EQ(ids.Size(), 2u);
    EXPECT_EQ(ids.Look("A").state, State::New);
    EXPECT_EQ(ids.Look("B").number, 2);
    EXPECT_EQ(ids.Look("C").number, 4);
}

}  // namespace
}  // namespace oskaren::line
