// oskarenctl ended by SIGTERM, SIGHUP or Ctrl+C in the middle of an exchange: the port's UUCP
// lock file goes with it, and the program still ends by the signal. A station finishes its unit
// on the first Ctrl+C or SIGTERM and ends on the next, in a write or in a wait, lock and all.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line/settings/settings_file.h"
#include "platform/serial/port_holders.h"
#include "platform/serial/small_files.h"
#include "platform/serial/uucp_lock.h"
#include "tests/support/edited_settings.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"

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

enum class Moment {
    Write,  // while the gateway holds back its answer to the write
    Wait,   // the station has reported its unit and waits for it to go
};

struct SignalsCase {
    const char* name;
    const char* command;  // "station" or "write"
    Moment moment;
    std::vector<int> signals;  // sent 50 ms apart
    int endSignal;             // 0: exits with exitCode; -1: either way
    int exitCode;
};
void PrintTo(const SignalsCase& row, std::ostream* os) {
    *os << row.name;
}

class CtlSignalsTest : public CtlTest, public ::testing::WithParamInterface<SignalsCase> {};

TEST_P(CtlSignalsTest, LeaveNoLockBehind) {
    const SignalsCase& row = GetParam();
    // Each unit stays a minute; its write is answered only after the tool has given up on it.
    ASSERT_NO_FATAL_FAILURE(StartGateway(
        12, {"--units", "3", "--present", "60000", "--delay", "800", "--faults-on", "write"}));
    const fs::path lock = platform::UucpLockPath(Device(12));
    if (::access(lock.parent_path().c_str(), W_OK) != 0) {
        GTEST_SKIP() << "may not write in " << lock.parent_path();
    }
    WriteFile(File("plant.json"), line::FormatSettingsFile(EditedSettings(), false));
    GatewayProcess ctl(OSKARENCTL_PATH, Args({row.command, "-i", File("plant.json"), "COM12"}),
                       m_dir.MakeDir("ctl"));
    ASSERT_TRUE(ctl.IsStarted());
    // The station's look for the unit is a probe of its own before the write's.
    const std::size_t probesBeforeTheWrite = std::string(row.command) == "station" ? 2 : 1;
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS_WAIT;
    const auto reached = [&] {
        return row.moment == Moment::Write
                   ? CountExchanges(12, "unit 1  probe") >= probesBeforeTheWrite && CtlNamedBy(lock)
                   : ctl.Stdout().find("#1 COM12 ") != std::string::npos;
    };
    while (!reached() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(reached()) << ctl.Stdout() << ctl.Stderr();
    if (row.moment == Moment::Write) {
        ASSERT_EQ(CountExchanges(12, "unit 1  write"), 0u) << "the write was answered already";
    }

    ASSERT_TRUE(ctl.Signal(row.signals.front()));
    for (std::size_t i = 1; i < row.signals.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ctl.Signal(row.signals[i]);  // it may have ended by now
    }

    const int exitCode = ctl.WaitForExit();
    if (row.endSignal == 0) {
        EXPECT_EQ(exitCode, row.exitCode) << ctl.Stdout() << ctl.Stderr();
        EXPECT_NE(ctl.Stdout().find("1 unit: 0 passed, 1 failed"), std::string::npos)
            << ctl.Stdout();
    } else if (row.endSignal > 0) {
        EXPECT_EQ(exitCode, -1) << ctl.Stdout() << ctl.Stderr();
        EXPECT_EQ(ctl.EndSignal(), row.endSignal);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << lock << " stayed behind";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CtlSignalsTest,
    ::testing::Values(
        SignalsCase{"StationCtrlCInAWrite",
                    "station",
                    Moment::Write,
                    {SIGINT},
                    0,
                    ctl::EXIT_GATEWAY_FAILED},
        SignalsCase{
            "StationTwoCtrlCInAWrite", "station", Moment::Write, {SIGINT, SIGINT}, SIGINT, 0},
        SignalsCase{"StationThreeCtrlCInAWrite",
                    "station",
                    Moment::Write,
                    {SIGINT, SIGINT, SIGINT},
                    SIGINT,
                    0},
        SignalsCase{
            "StationTwoTermInAWrite", "station", Moment::Write, {SIGTERM, SIGTERM}, SIGTERM, 0},
        SignalsCase{
            "StationCtrlCThenHupInAWrite", "station", Moment::Write, {SIGINT, SIGHUP}, SIGHUP, 0},
        SignalsCase{"StationHupInAWrite", "station", Moment::Write, {SIGHUP}, SIGHUP, 0},
        SignalsCase{
            "StationTermInAWait", "station", Moment::Wait, {SIGTERM}, 0, ctl::EXIT_GATEWAY_FAILED},
        SignalsCase{"StationHupInAWait", "station", Moment::Wait, {SIGHUP}, SIGHUP, 0},
        SignalsCase{"StationTwoCtrlCInAWait", "station", Moment::Wait, {SIGINT, SIGINT}, -1, 0},
        SignalsCase{
            "StationThreeTermInAWait", "station", Moment::Wait, {SIGTERM, SIGTERM, SIGTERM}, -1, 0},
        SignalsCase{"WriteTwoCtrlC", "write", Moment::Write, {SIGINT, SIGINT}, SIGINT, 0},
        SignalsCase{
            "WriteThreeCtrlC", "write", Moment::Write, {SIGINT, SIGINT, SIGINT}, SIGINT, 0}),
    [](const ::testing::TestParamInfo<SignalsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::test
