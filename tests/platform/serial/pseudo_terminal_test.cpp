/*
 * Opens pseudo terminal pairs and checks them through plain system calls on both ends. The slave
 * is opened by path as a client would, and the test closes that descriptor itself. The pair object
 * answers only for the master, which it can close early or hand over by a move.
 */
#include "platform/serial/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

using test::Bytes;

TEST(PseudoTerminal, ThePairCarriesRawBytesBothWays) {
    std::string error;
    PseudoTerminal pty = PseudoTerminal::Open(&error);
    ASSERT_TRUE(pty.IsOpen()) << error;
    struct stat node {};
    ASSERT_EQ(::stat(pty.SlavePath().c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));

    const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const Bytes all = test::AllByteValues();
    ASSERT_TRUE(test::WriteAll(pty.Master(), all));
    EXPECT_EQ(test::ReadUpTo(slave, all.size()), all);
    // Raw before any client configures it: nothing echoed back to the master.
    EXPECT_TRUE(test::ReadStray(pty.Master()).empty());
    ASSERT_TRUE(test::WriteAll(slave, all));
    EXPECT_EQ(test::ReadUpTo(pty.Master(), all.size()), all);
    ::close(slave);
}

TEST(PseudoTerminal, ClosingTheMasterHangsUpTheSlave) {
    PseudoTerminal pty = PseudoTerminal::Open();
    ASSERT_TRUE(pty.IsOpen());
    // Without O_NONBLOCK the read below would wait forever if the line were still up.
    const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    pty.CloseMaster();
    EXPECT_FALSE(pty.IsOpen());
    // A second close must do no harm.
    pty.CloseMaster();
    std::uint8_t byte = 0;
    // End of file (0) and an error (-1) both count as hung up; only a byte read would be wrong.
    EXPECT_LE(::read(slave, &byte, 1), 0);
    EXPECT_EQ(::write(slave, &byte, 1), -1);
    ::close(slave);
}

TEST(PseudoTerminal, MovingHandsOverThePair) {
    PseudoTerminal first = PseudoTerminal::Open();
    ASSERT_TRUE(first.IsOpen());
    const int master = first.Master();
    const std::string path = first.SlavePath();

    PseudoTerminal second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Master(), master);
    EXPECT_EQ(second.SlavePath(), path);

    PseudoTerminal third = PseudoTerminal::Open();
    // The target already has a pair of its own here, and the descriptor moved in must still be
    // open afterwards.
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(third.Master(), master);
    EXPECT_NE(::fcntl(master, F_GETFD), -1);
}

}  // namespace
}  // namespace oskaren::platform
