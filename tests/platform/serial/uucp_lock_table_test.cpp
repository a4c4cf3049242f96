// The table of lock files that a terminating signal removes. Each case runs in a forked child,
// which has a table of its own and ends by the signal.

#include "platform/serial/uucp_lock_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/ending_signals.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_text.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;

void WriteLock(const fs::path& lock, pid_t pid) {
    std::ofstream(lock) << test::LockText(pid);
}

// Runs body in a child that releases its locks on signals, and sends it SIGTERM afterwards;
// true when the child ended by it.
bool EndedBySigterm(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        OwnEndingSignals();
        body();
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGTERM;
}

class UucpLockTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.IsMade()); }
    fs::path Lock(const std::string& name) const { return m_dir.Path() / ("LCK.." + name); }

    test::TempDir m_dir;
};

// What is noted and still names the process goes; what was forgotten, or names another
// process by now, stays.
TEST_F(UucpLockTableTest, ASignalRemovesTheNotedLocksOfThisProcessAlone) {
    const fs::path noted = Lock("noted");
    const fs::path forgotten = Lock("forgotten");
    const fs::path notedAgain = Lock("noted-again");
    const fs::path others = Lock("others");
    const pid_t parent = ::getpid();
    ASSERT_TRUE(EndedBySigterm([&] {
        for (const fs::path& lock : {noted, forgotten, notedAgain}) {
            WriteLock(lock, ::getpid());
            RememberUucpLock(lock.c_str());
        }
        WriteLock(others, parent);
        RememberUucpLock(others.c_str());
        ForgetUucpLock(forgotten.c_str());
        ForgetUucpLock(notedAgain.c_str());
        RememberUucpLock(notedAgain.c_str());
    }));
    EXPECT_FALSE(fs::exists(noted));
    EXPECT_FALSE(fs::exists(notedAgain));
    EXPECT_TRUE(fs::exists(forgotten));
    EXPECT_TRUE(fs::exists(others));
}

TEST_F(UucpLockTableTest, AFullTableOrALongPathIsRefused) {
    const int code = test::RunInChild([this] {
        const std::string tooLong(UUCP_LOCK_PATH_MAX, 'x');
        if (RememberUucpLock(tooLong.c_str())) {
            return 1;
        }
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < UUCP_LOCK_TABLE_SIZE; ++i) {
            paths.push_back(Lock(std::to_string(i)).string());
            if (!RememberUucpLock(paths.back().c_str())) {
                return 2;
            }
        }
        if (RememberUucpLock(Lock("one-more").c_str())) {
            return 3;
        }
        ForgetUucpLock(paths[UUCP_LOCK_TABLE_SIZE / 2].c_str());
        return RememberUucpLock(Lock("one-more").c_str()) ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
}

// Another thread forgetting a lock that is not noted, over and over, while the signal comes:
// a lock it merely compares with must not be passed over by the release.
TEST_F(UucpLockTableTest, ASignalWhileAnotherLockIsForgottenRemovesEveryNotedLock) {
    constexpr int LOCKS = 400;
    constexpr int ROUNDS = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(EndedBySigterm([this] {
            for (int i = 0; i < LOCKS; ++i) {
                const fs::path lock = Lock(std::to_string(i));
                WriteLock(lock, ::getpid());
                RememberUucpLock(lock.c_str());
            }
            std::atomic<int> forgotten{0};
            std::thread forgetting([this, &forgotten] {
                const std::string never = Lock("never-noted").string();
                for (;;) {
                    ForgetUucpLock(never.c_str());
                    forgotten.fetch_add(1, std::memory_order_relaxed);
                }
            });
            forgetting.detach();  // ends with the process
            while (forgotten.load(std::memory_order_relaxed) < 10) {
                std::this_thread::yield();
            }
        }));
        int left = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir.Path())) {
            left += entry.path().filename().string().rfind("LCK..", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(left, 0) << "locks left behind";
    }
}

}  // namespace
}  // namespace oskaren::platform
