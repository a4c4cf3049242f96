// The real oskaren-virtual-gateway across a process boundary, reached by the link through the
// port it publishes.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "link/param_block.h"
#include "link/serial_link.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/port_holders.h"
#include "tests/support/edited_settings.h"
#include "tests/support/gateway_process.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren {
namespace {

using test::GatewayProcess;

// Gives each test temporary port roots and points the link's name lookup at them. The gateway
// processes get the same runtime folder through Args, so what they publish is what the lookup
// finds.
class GatewayProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        m_roots.dev = m_dir.MakeDir("dev", 0755);
        m_roots.sys = m_dir.MakeDir("sys", 0755);
        m_roots.runtime = m_dir.Path() / "run";  // the gateway makes it
        // The roots are global to this process, so the old ones are saved before being replaced
        // and put back in TearDown.
        m_previousRoots = platform::CurrentPortRoots();
        platform::SetPortRoots(m_roots);
    }
    void TearDown() override {
        // The link is shared between tests as well, so a port left open by a failed assertion is
        // closed here.
        TheSerialLink().ClosePort();
        platform::SetPortRoots(m_previousRoots);
    }

    // Extra arguments follow the folder and the port number, so an option given again there comes
    // after the one set here.
    std::vector<std::string> Args(int port, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--runtime-dir", m_roots.runtime.string(), "--port",
                                      std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Neither the entry nor anything else named after it (its lock, a half-written copy).
    bool RuntimeFolderHoldsNothingOf(const std::string& comName) const {
        std::error_code error;
        // If the folder cannot be opened, the error is set and the loop has nothing to visit. The
        // function then returns false, so a missing folder does not pass for an empty one.
        for (const auto& file : std::filesystem::directory_iterator(m_roots.runtime, error)) {
            // A prefix match catches names derived from the port's own. It would also catch COM70
            // when asked for COM7, which does not matter while a test serves one port.
            if (file.path().filename().string().starts_with(comName)) {
                return false;
            }
        }
        return !error;
    }

    test::TempDir m_dir;
    platform::PortRoots m_roots;
    platform::PortRoots m_previousRoots;
};

using test::EditedSettings;
using test::StoredAfterWrite;

// Follows one port through its whole life: published, probed, written, released, opened again,
// read back and withdrawn. The gateway's output is then checked for the same steps.
TEST_F(GatewayProcessTest, ServesTheLinkThroughItsPortAndWithdrawsItOnSigterm) {
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(7), m_dir.Path());
    ASSERT_TRUE(gateway.IsStarted());
    ASSERT_TRUE(gateway.WaitForPort("COM7", m_roots)) << "did not start: " << gateway.Stderr();

    ASSERT_EQ(TheSerialLink().OpenPort(7, 9600), 1);
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
    const GatewaySettings written = EditedSettings();
    TheSerialLink().PurgeAll();
    EXPECT_TRUE(WriteParamBlock(TheSerialLink(), PackParamBlock(written)));
    // A client that lets go and comes back finds the gateway still serving.
    TheSerialLink().ClosePort();
    ASSERT_EQ(TheSerialLink().OpenPort(7, 9600), 1);
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // What is read back is compared with the settings as stored, which need not equal the settings
    // as written.
    EXPECT_EQ(UnpackParamBlock(block), StoredAfterWrite(written));
    TheSerialLink().ClosePort();

    ASSERT_TRUE(gateway.Signal(SIGTERM));
    // The exit is awaited before the output is examined, so that its closing line is there.
    EXPECT_EQ(gateway.WaitForExit(), 0) << gateway.Stderr();
    EXPECT_FALSE(platform::ResolveComName("COM7", m_roots));
    EXPECT_TRUE(RuntimeFolderHoldsNothingOf("COM7"));

    const std::string out = gateway.Stdout();
    EXPECT_TRUE(std::regex_search(out, std::regex("^Serving COM7 at /dev/pts/[0-9]+\n")));
    EXPECT_NE(out.find("\nprobe     F1 -> AA\n"), std::string::npos) << out;
    // In this expression a dot does not match a newline, so the request and its reply must stand
    // on the same output line.
    EXPECT_TRUE(std::regex_search(out, std::regex("\nwrite     A0 00 02 03 18 .* -> AA\n"))) << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\nread      A1 00 00 -> A0 00 02 03 18 .* 01 02 0A 0B \\(40 bytes\\)\n")))
        << out;
    EXPECT_TRUE(out.ends_with("\nStopped; COM7 withdrawn\n")) << out;
}

// Adds a signal number as parameter to the process fixture, so its temporary roots and helpers are
// there for each signal.
class GatewayStopSignalTest : public GatewayProcessTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(GatewayStopSignalTest, WithdrawsThePortAndExitsZero) {
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(3), m_dir.Path());
    ASSERT_TRUE(gateway.WaitForPort("COM3", m_roots)) << "did not start: " << gateway.Stderr();

    ASSERT_TRUE(gateway.Signal(GetParam()));
    EXPECT_EQ(gateway.WaitForExit(), 0) << gateway.Stderr();
    EXPECT_FALSE(platform::ResolveComName("COM3", m_roots));
    EXPECT_TRUE(RuntimeFolderHoldsNothingOf("COM3"));
}

// The C library's short names, such as "TERM" for SIGTERM, serve as test names.
INSTANTIATE_TEST_SUITE_P(Signals, GatewayStopSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Uses three faults at once, each seen through a different exchange of the link.
TEST_F(GatewayProcessTest, FaultOptionsReachTheLink) {
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH,
                           Args(2, {"--wrong-ack", "--self-test", "AA,00", "--read-length", "45"}),
                           m_dir.Path());
    ASSERT_TRUE(gateway.WaitForPort("COM2", m_roots)) << "did not start: " << gateway.Stderr();
    ASSERT_EQ(TheSerialLink().OpenPort(2, 9600), 1);

    // Without --faults-on the wrong acknowledgement applies to probes too, so the probe fails
    // although the gateway did answer.
    EXPECT_FALSE(ProbeGateway(TheSerialLink()));
    const SelfTestStatus status = RunSelfTest(TheSerialLink());
    // The reply AA 00 has the right length, so it counts as a reply, with the first byte passing
    // channel A and the second failing channel B.
    EXPECT_TRUE(status.replied);
    EXPECT_TRUE(status.channelAOk);
    EXPECT_FALSE(status.channelBOk);
    ParamBlock block{};
    EXPECT_FALSE(ReadParamBlock(TheSerialLink(), block));  // 45 bytes are no block
}

// It holds the pty's master and a slave descriptor of its own: the device's other end, which
// must not keep the program from its port.
TEST_F(GatewayProcessTest, IsNoHolderOfThePortItServes) {
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(3), m_dir.Path());
    ASSERT_TRUE(gateway.WaitForPort("COM3", m_roots)) << "did not start: " << gateway.Stderr();
    const std::optional<std::string> device = platform::ResolveComName("COM3", m_roots);
    ASSERT_TRUE(device);

    // The holder search has to leave the serving gateway out, although that process has the device
    // open.
    EXPECT_TRUE(platform::FindPortHolders(*device).empty());
    platform::SerialOpenResult failure;
    // On failure the message names the program found holding the port.
    ASSERT_EQ(TheSerialLink().OpenPort(3, 9600, &failure), 1) << failure.holder.program;
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
}

// The write succeeds as far as its acknowledgement tells, and only reading back reveals the
// change.
TEST_F(GatewayProcessTest, StoreAlteredAcknowledgesAWriteThatReadsBackChanged) {
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(6, {"--store-altered"}),
                           m_dir.Path());
    ASSERT_TRUE(gateway.WaitForPort("COM6", m_roots)) << "did not start: " << gateway.Stderr();
    ASSERT_EQ(TheSerialLink().OpenPort(6, 9600), 1);

    const ParamBlock written = PackParamBlock(EditedSettings());
    TheSerialLink().PurgeAll();
    EXPECT_TRUE(WriteParamBlock(TheSerialLink(), written));
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // Compares the first 36 bytes. The read reply is 40 bytes long, and its last four are left out
    // of this comparison.
    for (std::size_t i = 0; i < 36; ++i) {
        // The XOR with 0xFF inverts all eight bits, so 0x18 would come back as 0xE7 and the
        // altered byte differs from the written one whatever its value.
        EXPECT_EQ(block[i], i == tools::ALTERED_OFFSET ? written[i] ^ 0xFF : written[i]) << i;
    }
}

TEST_F(GatewayProcessTest, AFixtureSaysWhichUnitAnswered) {
    const std::filesystem::path log = m_dir.Path() / "fixture.log";
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH,
                           Args(8, {"--units", "3", "--log", log.string()}), m_dir.Path());
    ASSERT_TRUE(gateway.WaitForPort("COM8", m_roots)) << "did not start: " << gateway.Stderr();
    ASSERT_EQ(TheSerialLink().OpenPort(8, 9600), 1);
    // Unit 1 stays: its standard input ends without a "next".
    EXPECT_TRUE(ProbeGateway(TheSerialLink()));
    ParamBlock block{};
    ASSERT_TRUE(ReadParamBlock(TheSerialLink(), block));
    // Nothing was written, so the block must be the one the fixture builds for unit 1.
    EXPECT_EQ(block, tools::UnitBlock(1));
    ASSERT_TRUE(gateway.Signal(SIGTERM));
    EXPECT_EQ(gateway.WaitForExit(), 0) << gateway.Stderr();

    const std::string out = gateway.Stdout();
    // One unbroken piece of text proves the order: the unit arrives, then the probe and the read
    // are logged under its number, with nothing in between.
    EXPECT_NE(out.find("\nunit 1 arrives\nunit 1  probe     F1 -> AA\nunit 1  read "),
              std::string::npos)
        << out;
    std::ifstream file(log);
    const std::string logged{std::istreambuf_iterator<char>(file), {}};
    // The log file must repeat standard output exactly, including the lines that are not
    // exchanges. Both are read after the exit, when they are complete.
    EXPECT_EQ(logged, out);
}

// Both gateways get the same runtime folder and number, which is what makes them collide.
TEST_F(GatewayProcessTest, ATakenPortNumberIsRefused) {
    GatewayProcess first(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(4), m_dir.MakeDir("first"));
    ASSERT_TRUE(first.WaitForPort("COM4", m_roots)) << "did not start: " << first.Stderr();

    GatewayProcess second(OSKAREN_VIRTUAL_GATEWAY_PATH, Args(4), m_dir.Path());
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_NE(second.Stderr().find("cannot publish COM4"), std::string::npos) << second.Stderr();
    // The refused gateway must not remove the entry of the one that is still serving.
    EXPECT_TRUE(platform::ResolveComName("COM4", m_roots));
}

// Arguments that make the gateway exit at once, with its exit code and the text to look for in
// each output stream.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* stdoutMentions;
    const char* stderrMentions;
};
void PrintTo(const CommandLineCase& row, std::ostream* os) {
    *os << row.name;
}

// Reuses the process fixture, so that the lookup for COM5 goes to the temporary roots.
class GatewayCommandLineTest : public GatewayProcessTest,
                               public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(GatewayCommandLineTest, ExitsWithoutPublishing) {
    const CommandLineCase& row = GetParam();
    // The arguments start with a valid port and folder, so the gateway would serve COM5 if the
    // row's own arguments did not make it exit.
    std::vector<std::string> args = Args(5);
    args.insert(args.end(), row.args.begin(), row.args.end());
    GatewayProcess gateway(OSKAREN_VIRTUAL_GATEWAY_PATH, args, m_dir.Path());

    EXPECT_EQ(gateway.WaitForExit(), row.exitCode);
    EXPECT_NE(gateway.Stdout().find(row.stdoutMentions), std::string::npos) << gateway.Stdout();
    EXPECT_NE(gateway.Stderr().find(row.stderrMentions), std::string::npos) << gateway.Stderr();
    EXPECT_FALSE(platform::ResolveComName("COM5", m_roots));
}

// Help and version exit with 0 and a command line mistake with 2. That keeps mistakes apart from a
// port that cannot be published, where the gateway exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Args, GatewayCommandLineTest,
    ::testing::Values(CommandLineCase{"Help", {"--help"}, 0, "Usage: oskaren-virtual-gateway", ""},
                      CommandLineCase{"Version",
                                      {"--version"},
                                      0,
                                      "oskaren-virtual-gateway " OSKAREN_PROJECT_VERSION "\n",
                                      ""},
                      CommandLineCase{
                          "ReadLength_81",
                          {"--read-length", "81"},
                          2,
                          "",
                          "oskaren-virtual-gateway: invalid value '81' for --read-length"},
                      CommandLineCase{"Unknown", {"--loud"}, 2, "", "unknown option '--loud'"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace oskaren
