// What the real oskarenctl writes: an output file replaced whole or not at all, never through a
// link; "-" as standard output; a log proved writable before any port and never followed through
// a link; and every failure to write with its reason.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "line/settings/settings_file.h"
#include "tests/support/edited_settings.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

using nlohmann::json;
using test::CtlRun;
using test::CtlTest;

constexpr const char* GOOD_BACKUP = "{\"the\": \"backup of yesterday\"}\n";

TEST_F(CtlTest, AFailedOutputLeavesTheFileItWouldHaveReplaced) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::filesystem::path backup = File("unit.json");
    test::WriteFile(backup, GOOD_BACKUP);
    std::filesystem::permissions(
        backup, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Room for the progress lines but not for a settings file: a full disk, as the tool sees it.
    test::CtlRunOptions full;
    full.fileSizeLimit = 300;
    const CtlRun run = Ctl({"read", "COM11", "-o", backup.string()}, full);
    EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot write " + backup.string() + ": File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::ReadFile(backup), GOOD_BACKUP);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".unit.json"))
            << "a temporary file is left: " << entry.path();
    }

    const CtlRun done = Ctl({"read", "COM11", "-o", backup.string()});
    EXPECT_EQ(done.exitCode, EXIT_ALL_OK) << done.err;
    EXPECT_TRUE(ParseSettingsFile(test::ReadFile(backup), nullptr).has_value());
    EXPECT_EQ(std::filesystem::status(backup).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a private backup stays private";
}

// Another user's link in a shared folder must not lead the output or the log to a victim's file.
TEST_F(CtlTest, AnOutputOrALogNeverFollowsALink) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::filesystem::path victim = File("victim");
    test::WriteFile(victim, "precious\n");
    const std::filesystem::path output = File("planted.json");
    std::filesystem::create_symlink(victim, output);

    const CtlRun read = Ctl({"read", "COM11", "-o", output.string()});
    EXPECT_EQ(read.exitCode, EXIT_ALL_OK) << read.err;
    EXPECT_EQ(test::ReadFile(victim), "precious\n");
    EXPECT_FALSE(std::filesystem::is_symlink(output)) << "the link is replaced by the file";
    EXPECT_TRUE(ParseSettingsFile(test::ReadFile(output), nullptr).has_value());

    const std::filesystem::path log = File("planted.log");
    std::filesystem::create_symlink(victim, log);
    const CtlRun logged = Ctl({"--log", log.string(), "probe", "COM11"});
    EXPECT_EQ(logged.exitCode, EXIT_OUTPUT_FAILED) << logged.err;
    EXPECT_NE(logged.err.find("cannot open the log " + log.string() + ": "), std::string::npos)
        << logged.err;
    EXPECT_EQ(test::ReadFile(victim), "precious\n");
    EXPECT_EQ(CountExchanges(11, "probe"), 1u) << "only the read's probe, none for the log run";
}

TEST_F(CtlTest, ALogThatCannotTakeALineStopsTheRunBeforeAnyPort) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    for (const char* log : {"/dev/full", "/dev/null"}) {
        SCOPED_TRACE(log);
        const CtlRun run = Ctl({"--log", log, "probe", "COM11"});
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.out << run.err;
        EXPECT_NE(run.err.find(std::string("cannot open the log ") + log + ": "), std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(Exchanges(11).empty()) << "no gateway was touched";
}

// A log or a trace that opens but takes no line (a full disk) is found out by the run's first
// line, before any gateway is touched; the torn line is cut off again.
TEST_F(CtlTest, ALogOrTraceOnAFullDiskStopsTheRunBeforeAnyGateway) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    test::WriteFile(File("edited.json"), FormatSettingsFile(test::EditedSettings(), false));
    test::CtlRunOptions full;
    full.fileSizeLimit = 200;  // less than the run's first line
    for (const char* option : {"--log", "--trace"}) {
        SCOPED_TRACE(option);
        const std::filesystem::path file = File(std::string(option + 2) + ".jsonl");
        const CtlRun run = Ctl(
            {option, file.string(), "write", "-i", File("edited.json").string(), "COM11"}, full);
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.out << run.err;
        EXPECT_NE(run.err.find("cannot write the " + std::string(option + 2) + " "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(test::ReadFile(file), "") << "no torn line is left";
    }
    EXPECT_TRUE(Exchanges(11).empty()) << "no gateway was touched";
}

TEST_F(CtlTest, ADashAsOutputIsStandardOutput) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"read", "COM11", "-o", "-"},
          std::vector<std::string>{"defaults", "-o", "-"}}) {
        SCOPED_TRACE(args.front());
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
        EXPECT_TRUE(ParseSettingsFile(run.out, nullptr).has_value()) << run.out;
    }
    const std::filesystem::path dash = std::filesystem::current_path() / "-";
    EXPECT_FALSE(std::filesystem::exists(dash));
    std::filesystem::remove(dash);
}

// A new output file gets the mode any file created under the user's mask would.
TEST_F(CtlTest, ANewOutputFileFollowsTheCreationMask) {
    const mode_t saved = ::umask(027);
    const CtlRun run = Ctl({"defaults", "-o", File("new.json").string()});
    ::umask(saved);
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(File("new.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A FIFO or a device node at -o is someone's pipe or device, not a file to replace.
TEST_F(CtlTest, AnOutputThatIsNotARegularFileIsRefused) {
    const std::filesystem::path fifo = File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::filesystem::path> targets{fifo};
    // A node numbered as /dev/null; only root may make one.
    const std::filesystem::path node = File("null");
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        targets.push_back(node);
    }
    for (const std::filesystem::path& target : targets) {
        SCOPED_TRACE(target);
        const std::filesystem::file_type type = std::filesystem::symlink_status(target).type();
        const CtlRun run = Ctl({"defaults", "-o", target.string()});
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.err;
        EXPECT_NE(run.err.find("cannot write " + target.string() + ": not a regular file"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), type) << "left as it was";
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".fifo"))
            << "a temporary file is left: " << entry.path();
    }
}

// A full disk behind standard output is a failure, whatever the command printed there.
TEST_F(CtlTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    test::CtlRunOptions full;
    full.stdoutPath = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"defaults"}, std::vector<std::string>{"--json", "defaults"},
          std::vector<std::string>{"btr", "500k"}, std::vector<std::string>{"read", "COM11"},
          std::vector<std::string>{"--json", "probe", "COM11"},
          std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.back());
        const CtlRun run = Ctl(args, full);
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.err;
        const std::string complaint =
            "oskarenctl: cannot write standard output: No space left on device\n";
        const std::size_t at = run.err.find(complaint);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(complaint, at + 1), std::string::npos) << "said once: " << run.err;
    }
}

// The JSON document still tells a script what was read when the file could not be written.
TEST_F(CtlTest, AReadWhoseFileCannotBeWrittenStillPrintsItsDocument) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::string nowhere = (m_dir.Path() / "no" / "such" / "unit.json").string();
    const CtlRun run = Ctl({"--json", "read", "COM11", "-o", nowhere});
    EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.err;
    EXPECT_NE(run.err.find("cannot write " + nowhere + ": No such file or directory"),
              std::string::npos)
        << run.err;
    const json document = run.Json();
    ASSERT_TRUE(document.is_object()) << run.out;
    EXPECT_EQ(document["exitCode"], EXIT_OUTPUT_FAILED);
    EXPECT_EQ(document["ports"][0]["result"], "ok");
    EXPECT_EQ(document["settings"]["format"], "oskaren-settings");
}

}  // namespace
}  // namespace oskaren::ctl
