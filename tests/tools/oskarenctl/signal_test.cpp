// oskarenctl ended by SIGTERM, SIGHUP or Ctrl+C in the middle of an exchange: the port's UUCP
// lock file goes with it, and the program still ends by the signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/port_holders.h"
#include "platform/serial/small_files.h"
#include "platform/serial/uucp_lock.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"

namespace oskaren::test {
namespace {

namespace fs = std::filesystem;

struct SignalCase {
    const char* name;
    int signal;
};
void PrintTo(const SignalCase& row, std::ostream* os) {
    *os << row.name;
}

class CtlSignalTest : public CtlTest, public ::testing::WithParamInterface<SignalCase> {};

// The PID in the lock file, when it names a running oskarenctl.
std::optional<pid_t> CtlNamedBy(const fs::path& lock) {
    const platform::Fd file(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<std::string> text =
        file ? platform::ReadAll(file.Get()) : std::optional<std::string>();
    const std::optional<int> pid =
        text ? platform::ParseDigits(platform::Trim(*text)) : std::nullopt;
    if (!pid || platform::ProgramName(*pid) != "oskarenctl") {
        return std::nullopt;
    }
    return *pid;
}

TEST_P(CtlSignalTest, LeavesNoLockBehind) {
    // A self-test that the gateway never answers holds the port for its wait and the settle.
    ASSERT_NO_FATAL_FAILURE(StartGateway(11, {"--silent"}));
    const fs::path lock = platform::UucpLockPath(Device(11));
    if (::access(lock.parent_path().c_str(), W_OK) != 0) {
        GTEST_SKIP() << "may not write in " << lock.parent_path();
    }
    GatewayProcess ctl(OSKARENCTL_PATH, Args({"self-test", "COM11"}), m_dir.MakeDir("ctl"));
    ASSERT_TRUE(ctl.IsStarted());
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS_WAIT;
    while (!CtlNamedBy(lock) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(CtlNamedBy(lock)) << "oskarenctl never held " << lock;

    ASSERT_TRUE(ctl.Signal(GetParam().signal));

    EXPECT_EQ(ctl.WaitForExit(), -1) << ctl.Stdout() << ctl.Stderr();
    EXPECT_EQ(ctl.EndSignal(), GetParam().signal);
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << lock << " stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, CtlSignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace oskaren::test
