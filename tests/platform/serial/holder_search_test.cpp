#include "platform/serial/holder_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/serial/pseudo_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/stalled_searches.h"

namespace oskaren::platform {
namespace {

class HolderSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        for (PseudoTerminal& pty : m_ptys) {
            pty = PseudoTerminal::Open(&error);
            ASSERT_TRUE(pty.IsOpen()) << error;
        }
    }
    // A terminal program that opened path without any lock.
    static test::HoldingChild PlainOpener(const std::string& path) {
        return test::HoldingChild([&path](const test::HoldingChild::Hold& hold) {
            hold(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) >= 0);
        });
    }

    PseudoTerminal m_ptys[3];
};

// One look through the processes answers for every device asked about, each with its own.
TEST_F(HolderSearchTest, OneSearchNamesTheHoldersOfEachDevice) {
    const std::string first = m_ptys[0].SlavePath();
    const std::string second = m_ptys[1].SlavePath();
    const std::string free = m_ptys[2].SlavePath();
    const test::HoldingChild holdsFirst = PlainOpener(first);
    const test::HoldingChild holdsSecond = PlainOpener(second);
    ASSERT_TRUE(holdsFirst.Holds());
    ASSERT_TRUE(holdsSecond.Holds());

    for (const HolderScope scope : {HolderScope::Every, HolderScope::FirstOfEach}) {
        const HolderSearch search({first, second, free, "/dev/oskaren-no-such-device"}, scope);
        const std::vector<PortHolder> ofFirst = search.Holders(first);
        ASSERT_EQ(ofFirst.size(), 1u);
        EXPECT_EQ(ofFirst[0].pid, holdsFirst.Pid());
        EXPECT_EQ(ofFirst[0].program, ProgramName(::getpid()));
        const std::vector<PortHolder> ofSecond = search.Holders(second);
        ASSERT_EQ(ofSecond.size(), 1u);
        EXPECT_EQ(ofSecond[0].pid, holdsSecond.Pid());
        EXPECT_TRUE(search.Holders(free).empty());
        EXPECT_TRUE(search.Holders("/dev/oskaren-no-such-device").empty());
        EXPECT_TRUE(search.Holders("/dev/not-asked-about").empty());
    }
}

// A search past its limit answers nothing, and going away stops it instead of waiting for it.
TEST_F(HolderSearchTest, ASearchPastItsLimitAnswersNothingAndStops) {
    const test::HoldingChild holder = PlainOpener(m_ptys[0].SlavePath());
    ASSERT_TRUE(holder.Holds());
    const test::StalledSearches stalled;
    const HolderSearch search({m_ptys[0].SlavePath()}, HolderScope::FirstOfEach);
    EXPECT_EQ(search.HoldersBy(m_ptys[0].SlavePath()), std::nullopt);
    EXPECT_GE(HolderSearch::Clock::now(), search.Deadline());
}

}  // namespace
}  // namespace oskaren::platform
