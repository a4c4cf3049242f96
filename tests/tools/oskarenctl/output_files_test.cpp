// What the real oskarenctl writes: an output file replaced whole or not at all, never through a
// link; "-" as standard output; a log proved writable before any port and never followed through
// a link; every failure to write with its reason; and bytes from outside that are not UTF-8
// written as U+FFFD.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "line/settings/settings_file.h"
#include "platform/serial/pseudo_terminal.h"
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
        EXPECT_FALSE(entry.path().filename().string().starts_with(".oskarenctl-"))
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

// In a folder everyone may write (/tmp, a shared drop folder), another user's file is a trap laid
// for root's record; the user's own and root's are taken.
TEST_F(CtlTest, ARecordFileOfAnotherUserInASharedFolderIsRefused) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "making another user's file needs root";
    }
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    ::chmod(m_dir.Path().c_str(), 0755);
    const std::filesystem::path shared = m_dir.MakeDir("shared", 01777);
    ::chmod(shared.c_str(), 01777);
    const std::filesystem::path planted = shared / "station.log";
    const int made = test::RunInChild([&] {
        if (!test::DropToNobody()) {
            return test::CHILD_CANNOT_DROP;
        }
        const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
    });
    ASSERT_EQ(made, 0) << "nobody could not plant the file";
    for (const char* option : {"--log", "--trace"}) {
        SCOPED_TRACE(option);
        const CtlRun run = Ctl({option, planted.string(), "probe", "COM11"});
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.err;
        const std::string what = std::string(option) == "--log" ? "log" : "trace";
        EXPECT_NE(run.err.find("cannot open the " + what + " " + planted.string() +
                               ": it belongs to another user (uid 65534) in a folder others "
                               "can write"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(test::ReadFile(planted), "");
    EXPECT_TRUE(Exchanges(11).empty()) << "no gateway was touched";

    const std::filesystem::path own = shared / "own.log";
    const CtlRun logged = Ctl({"--log", own.string(), "--trace", own.string(), "probe", "COM11"});
    EXPECT_EQ(logged.exitCode, EXIT_ALL_OK) << logged.err;
    EXPECT_NE(test::ReadFile(own), "");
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

// A run killed while it writes (kill -9, a power cut) leaves the old file and nothing beside it:
// the new text has no name until it is whole.
// The tool takes SIGXFSZ as a failed write rather than dying of it, so a file size limit stops
// the write half-way with the tool still there to say so; what it wrote is gone with it.
TEST_F(CtlTest, AWriteStoppedHalfWayLeavesNothingBehind) {
    const std::filesystem::path backup = File("unit.json");
    test::WriteFile(backup, GOOD_BACKUP);
    test::CtlRunOptions limited;
    limited.fileSizeLimit = 300;
    limited.keepFileSizeSignal = true;
    const CtlRun run = Ctl({"defaults", "-o", backup.string()}, limited);
    EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(backup), GOOD_BACKUP);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".")) << "a temporary file is left: " << entry.path();
    }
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
        EXPECT_FALSE(entry.path().filename().string().starts_with(".oskarenctl-"))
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

// /dev/stdout, /dev/stderr and /dev/fd/N are links to the descriptors in /proc: written through to
// whatever the shell connected, never replaced, as root or as anyone else. Each run sees a /dev of
// its own, so that the machine's is never at stake.
TEST_F(CtlTest, AnOutputToADescriptorLinkIsWrittenThrough) {
    if (!test::IsRoot()) {
        GTEST_SKIP()
            << "a /dev of the test's own needs a mount namespace, which only root may make";
    }
    ::chmod(m_dir.Path().c_str(), 0755);
    const std::filesystem::path dev = m_dir.MakeDir("fake-dev", 0755);
    std::filesystem::create_symlink("/proc/self/fd/1", dev / "stdout");
    std::filesystem::create_symlink("/proc/self/fd/2", dev / "stderr");
    std::filesystem::create_symlink("/proc/self/fd", dev / "fd");
    struct Case {
        const char* output;
        bool toStandardError;
    };
    const Case cases[] = {{"/dev/stdout", false}, {"/dev/stderr", true}, {"/dev/fd/1", false}};
    int runs = 0;
    for (const bool asNobody : {false, true}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.output) + (asNobody ? " as nobody" : " as root"));
            // Files that the run's user may open again through /proc, as a terminal would be.
            const std::filesystem::path out = File("out" + std::to_string(++runs));
            const std::filesystem::path err = File("err" + std::to_string(runs));
            for (const std::filesystem::path& file : {out, err}) {
                test::WriteFile(file, "");
                ::chmod(file.c_str(), 0666);
            }
            test::CtlRunOptions how;
            how.asNobody = asNobody;
            how.devRoot = dev;
            how.stdoutPath = out.string();
            how.stderrPath = err.string();
            const CtlRun run = test::RunCtl({"defaults", "-o", row.output}, m_dir.Path(), how);
            ASSERT_NE(run.exitCode, test::CHILD_CANNOT_DROP);
            EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << test::ReadFile(err);
            const std::string written = test::ReadFile(row.toStandardError ? err : out);
            EXPECT_TRUE(ParseSettingsFile(written, nullptr).has_value()) << written;
            for (const char* link : {"stdout", "stderr", "fd"}) {
                EXPECT_TRUE(std::filesystem::is_symlink(dev / link)) << link << " was replaced";
            }
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dev)) {
        EXPECT_TRUE(entry.is_symlink()) << "left in /dev: " << entry.path();
    }
}

// A link to a terminal or a pipe is written through; one to a folder is refused; one to a
// regular file is replaced (AnOutputOrALogNeverFollowsALink).
TEST_F(CtlTest, AnOutputLinkToATerminalIsWrittenThroughAndToAFolderRefused) {
    const platform::PseudoTerminal terminal = platform::PseudoTerminal::Open();
    ASSERT_TRUE(terminal.IsOpen());
    const std::filesystem::path toTerminal = File("console.json");
    std::filesystem::create_symlink(terminal.SlavePath(), toTerminal);
    const CtlRun run = Ctl({"defaults", "-o", toTerminal.string()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    std::string shown;
    char chunk[4096];
    pollfd ready{terminal.Master(), POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1) {
        const ssize_t got = ::read(terminal.Master(), chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_NE(shown.find("\"format\""), std::string::npos) << shown;
    EXPECT_TRUE(std::filesystem::is_symlink(toTerminal));

    const std::filesystem::path toFolder = File("folder.json");
    std::filesystem::create_directory_symlink(m_dir.MakeDir("folder"), toFolder);
    const CtlRun refused = Ctl({"defaults", "-o", toFolder.string()});
    EXPECT_EQ(refused.exitCode, EXIT_OUTPUT_FAILED) << refused.err;
    EXPECT_NE(refused.err.find("cannot write " + toFolder.string() + ": not a regular file"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(std::filesystem::is_symlink(toFolder));
}

// Another user's link in a folder everyone may write could lead root's output into a device: it is
// replaced, never followed, as the kernel's protected_symlinks would have it.
TEST_F(CtlTest, APlantedLinkToATerminalIsReplacedNotFollowed) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "planting a link as another user needs root";
    }
    const platform::PseudoTerminal terminal = platform::PseudoTerminal::Open();
    ASSERT_TRUE(terminal.IsOpen());
    ::chmod(m_dir.Path().c_str(), 0755);
    const std::filesystem::path shared = m_dir.MakeDir("shared", 01777);
    ::chmod(shared.c_str(), 01777);
    const std::filesystem::path planted = shared / "unit.json";
    const std::string target = terminal.SlavePath();
    const int made = test::RunInChild([&] {
        return test::DropToNobody() && ::symlink(target.c_str(), planted.c_str()) == 0 ? 0 : 1;
    });
    ASSERT_EQ(made, 0) << "nobody could not plant the link";
    const CtlRun run = Ctl({"defaults", "-o", planted.string()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    pollfd ready{terminal.Master(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the terminal was written to";
    // Asserted, as reading through a link left in place would wait on the terminal for good.
    ASSERT_FALSE(std::filesystem::is_symlink(planted)) << "the link is replaced by the file";
    EXPECT_TRUE(ParseSettingsFile(test::ReadFile(planted), nullptr).has_value());
}

// As cp and the shell's ">" do, a write-protected file is kept unless --force is given; then it
// is replaced and keeps its mode.
TEST_F(CtlTest, AWriteProtectedOutputIsReplacedOnlyWithForce) {
    const std::filesystem::path backup = File("signed-off.json");
    test::WriteFile(backup, GOOD_BACKUP);
    ASSERT_EQ(::chmod(backup.c_str(), 0444), 0);
    const CtlRun kept = Ctl({"defaults", "-o", backup.string()});
    EXPECT_EQ(kept.exitCode, EXIT_OUTPUT_FAILED) << kept.err;
    EXPECT_NE(kept.err.find("cannot write " + backup.string() +
                            ": the file is write-protected (--force replaces it)"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(test::ReadFile(backup), GOOD_BACKUP);

    const CtlRun forced = Ctl({"defaults", "-o", backup.string(), "--force"});
    EXPECT_EQ(forced.exitCode, EXIT_ALL_OK) << forced.err;
    EXPECT_TRUE(ParseSettingsFile(test::ReadFile(backup), nullptr).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// A name as long as the file system allows is replaced like any other, new or existing.
TEST_F(CtlTest, AnOutputWithTheLongestFileNameIsWritten) {
    for (const std::size_t length : {248u, 255u}) {
        SCOPED_TRACE(length);
        const std::filesystem::path output = File(std::string(length - 5, 'u') + ".json");
        for (int round = 0; round < 2; ++round) {
            const CtlRun run = Ctl({"defaults", "-o", output.string()});
            EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
            EXPECT_TRUE(ParseSettingsFile(test::ReadFile(output), nullptr).has_value());
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("."))
            << "a temporary file is left: " << entry.path();
    }
}

// File and port names are bytes. A name that is not UTF-8 must not end the run: the record, the
// trace and the document carry U+FFFD where the bad byte stood.
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

TEST_F(CtlTest, ARefusedFileWhoseNameIsNotUtf8IsRecordedAndReported) {
    const std::filesystem::path file = File("bad\xFF.json");
    test::WriteFile(file, "{x");
    const std::string shown = File(std::string("bad") + REPLACEMENT + ".json").string();

    const CtlRun logged = Ctl({"write", "-i", file.string(), "--log", File("r.jsonl"), "COM11"});
    EXPECT_EQ(logged.exitCode, EXIT_BAD_FILE) << logged.err;
    const json line = json::parse(test::ReadFile(File("r.jsonl")), nullptr, false);
    ASSERT_TRUE(line.is_object()) << test::ReadFile(File("r.jsonl"));
    EXPECT_EQ(line["result"], "file-refused");
    EXPECT_EQ(line["settingsFile"], shown);

    const CtlRun documented = Ctl({"write", "-i", file.string(), "--json", "COM11"});
    EXPECT_EQ(documented.exitCode, EXIT_BAD_FILE) << documented.err;
    const json document = documented.Json();
    ASSERT_TRUE(document.is_object()) << documented.out;
    EXPECT_EQ(document["exitCode"], EXIT_BAD_FILE);
    EXPECT_EQ(document["error"]["file"], shown);
}

TEST_F(CtlTest, APortWhoseNameIsNotUtf8IsRecordedTracedAndReported) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::filesystem::path port = File("gateway\xFE");
    std::filesystem::create_symlink(Device(11), port);
    const std::string shown = File(std::string("gateway") + REPLACEMENT).string();

    const CtlRun run = Ctl({"--trace", File("trace.jsonl").string(), "probe", "--json", "--log",
                            File("r.jsonl").string(), port.string()});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    const std::vector<json> lines = test::PortLinesOf(test::ReadFile(File("r.jsonl")));
    ASSERT_EQ(lines.size(), 1u) << test::ReadFile(File("r.jsonl"));
    ASSERT_TRUE(lines[0].is_object()) << test::ReadFile(File("r.jsonl"));
    EXPECT_EQ(lines[0]["port"], shown);
    EXPECT_EQ(lines[0]["result"], "ok");
    const std::string traced = test::ReadFile(File("trace.jsonl"));
    const std::vector<json> traces = test::PortLinesOf(traced);
    ASSERT_FALSE(traces.empty()) << traced;
    ASSERT_TRUE(traces[0].is_object()) << traced;
    EXPECT_EQ(traces[0]["port"], shown);
    const json document = run.Json();
    ASSERT_TRUE(document.is_object()) << run.out;
    ASSERT_EQ(document["ports"].size(), 1u) << run.out;
    EXPECT_EQ(document["ports"][0]["port"], shown);
}

}  // namespace
}  // namespace oskaren::ctl
