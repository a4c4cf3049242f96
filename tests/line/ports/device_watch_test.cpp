#include "line/ports/device_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/pty_fixture.h"

namespace oskaren::line {
namespace {

class DeviceWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        ASSERT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
    }
    void TearDown() override {
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    test::TempDir m_dir;
    int m_stop[2] = {-1, -1};
};

// A port published or withdrawn in the runtime folder wakes the wait, once per change.
TEST_F(DeviceWatchTest, APortPublishedInTheRuntimeFolderWakesIt) {
    const std::filesystem::path folder = m_dir.MakeDir("run", 0700);
    DeviceWatch watch(folder);
    ASSERT_TRUE(watch.WatchesVirtualPorts());
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Timeout);

    std::ofstream(folder / "COM7.tmp") << "/dev/pts/9\n";
    std::filesystem::rename(folder / "COM7.tmp", folder / "COM7");
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Change);
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Timeout);  // the events were taken

    std::filesystem::remove(folder / "COM7");
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Change);
}

TEST_F(DeviceWatchTest, TheStopWinsOverAChange) {
    const std::filesystem::path folder = m_dir.MakeDir("run", 0700);
    DeviceWatch watch(folder);
    std::ofstream(folder / "COM3") << "/dev/pts/3\n";
    ASSERT_EQ(::write(m_stop[1], "x", 1), 1);
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Stop);
}

// A folder not made yet cannot be watched; the wait then falls back to a short poll.
TEST_F(DeviceWatchTest, AMissingRuntimeFolderLeavesAPoll) {
    DeviceWatch watch(m_dir.Path() / "not-yet");
    EXPECT_FALSE(watch.WatchesVirtualPorts());
    EXPECT_EQ(watch.Wait(m_stop[0], 0), DeviceWatch::Woken::Timeout);
}

}  // namespace
}  // namespace oskaren::line
