// The one handler of SIGINT, SIGTERM and SIGHUP. Each case runs in a forked child, which has a
// handler, a lock table and a stop request of its own and ends by its signals.

#include "platform/serial/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/uucp_lock.h"
#include "platform/serial/uucp_lock_table.h"
#include "tests/support/child_process.h"
#include "tests/support/lock_text.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;

// Exit codes of a child that outlived its signals.
constexpr int STOP_REQUESTED = 10;
constexpr int NO_STOP_REQUESTED = 11;

struct SignalsCase {
    const char* name;
    bool takesStops;
    std::vector<int> signals;
    int endSignal;  // 0: the child goes on and exits
};
void PrintTo(const SignalsCase& row, std::ostream* os) {
    *os << row.name;
}

class EndingSignalsTest : public ::testing::TestWithParam<SignalsCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.IsMade()); }
    test::TempDir m_dir;
};

// The child notes a lock file naming itself and raises the case's signals one after the other.
TEST_P(EndingSignalsTest, EndOrStopAsTakenAndEndWithoutLocks) {
    const SignalsCase& row = GetParam();
    const fs::path lock = m_dir.Path() / "LCK..noted";
    const pid_t child = ::fork();
    if (child == 0) {
        OwnEndingSignals();
        if (row.takesStops && !TakeStopRequests()) {
            ::_exit(1);
        }
        std::ofstream(lock) << test::LockText(::getpid());
        RememberUucpLock(lock.c_str());
        for (const int signal : row.signals) {
            ::raise(signal);
        }
        ::_exit(StopRequested() ? STOP_REQUESTED : NO_STOP_REQUESTED);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (row.endSignal == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), STOP_REQUESTED);
        EXPECT_TRUE(fs::exists(lock)) << "a stop request removed the lock";
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.endSignal);
        EXPECT_FALSE(fs::exists(lock)) << "the lock stayed behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalsTest,
    ::testing::Values(SignalsCase{"CtrlCEnds", false, {SIGINT}, SIGINT},
                      SignalsCase{"TermEnds", false, {SIGTERM}, SIGTERM},
                      SignalsCase{"HupEnds", false, {SIGHUP}, SIGHUP},
                      SignalsCase{"CtrlCIsAStopRequest", true, {SIGINT}, 0},
                      SignalsCase{"TermIsAStopRequest", true, {SIGTERM}, 0},
                      SignalsCase{"HupEndsDespiteStops", true, {SIGHUP}, SIGHUP},
                      SignalsCase{"SecondCtrlCEnds", true, {SIGINT, SIGINT}, SIGINT},
                      SignalsCase{"TermAfterCtrlCEnds", true, {SIGINT, SIGTERM}, SIGTERM},
                      SignalsCase{"CtrlCAfterTermEnds", true, {SIGTERM, SIGINT}, SIGINT},
                      SignalsCase{"HupAfterCtrlCEnds", true, {SIGINT, SIGHUP}, SIGHUP}),
    [](const ::testing::TestParamInfo<SignalsCase>& info) { return std::string(info.param.name); });

TEST(EndingSignalsStops, RequestStopIsSeenByEveryWaitAndNeverDrained) {
    const int code = test::RunInChild([] {
        if (!TakeStopRequests() || StopRequested() || WaitForStopRequest(1)) {
            return 1;
        }
        RequestStop();
        return StopRequested() && WaitForStopRequest(0) && WaitForStopRequest(1000) &&
                       StopRequested()
                   ? 0
                   : 2;
    });
    EXPECT_EQ(code, 0);
}

// Threads that take and give back a real lock over and over while SIGTERM comes, to whichever
// thread the kernel picks: a lock being made when the signal comes is waited for, and none is
// made after the release, so the program never ends with a lock behind.
TEST(EndingSignalsLocks, ASignalWhileLocksAreTakenLeavesNone) {
    constexpr int ROUNDS = 20;
    constexpr int THREADS = 3;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        std::vector<PseudoTerminal> ptys;
        for (int i = 0; i < THREADS; ++i) {
            ptys.push_back(PseudoTerminal::Open(&error));
            ASSERT_TRUE(ptys.back().IsOpen()) << error;
        }
        const fs::path folder = UucpLockPath(ptys[0].SlavePath()).parent_path();
        if (::access(folder.c_str(), W_OK) != 0) {
            GTEST_SKIP() << "may not write in " << folder;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            OwnEndingSignals();
            std::atomic<int> taken{0};
            for (const PseudoTerminal& pty : ptys) {
                std::thread([&taken, device = pty.SlavePath()] {
                    for (;;) {
                        if (TakeUucpLock(device).state == UucpLockOutcome::State::Taken) {
                            taken.fetch_add(1);
                        }
                        ReleaseUucpLock(device);
                    }
                }).detach();  // ends with the process
            }
            while (taken.load() < 50 + round * 10) {
                std::this_thread::yield();
            }
            ::kill(::getpid(), SIGTERM);
            for (;;) {
                ::pause();
            }
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        for (const PseudoTerminal& pty : ptys) {
            const fs::path lock = UucpLockPath(pty.SlavePath());
            EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << lock << " stayed behind";
            std::error_code ignored;
            fs::remove(lock, ignored);
        }
    }
}

}  // namespace
}  // namespace oskaren::platform
