// Settings files that must not hurt the real oskarenctl: whatever the path names, the tool
// refuses it with exit 3 and one line, in bounded time and memory, before any port is opened;
// standard input is read when the file is "-".

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "line/settings/settings_file.h"
#include "tests/support/edited_settings.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

using test::CtlRun;
using test::CtlTest;

struct UnfitCase {
    const char* name;
    // Makes the file in dir and returns the path to give the tool.
    std::function<std::string(const std::filesystem::path& dir)> make;
    const char* mentions;
};

void PrintTo(const UnfitCase& row, std::ostream* os) {
    *os << row.name;
}

class UnfitInputTest : public CtlTest, public ::testing::WithParamInterface<UnfitCase> {};

TEST_P(UnfitInputTest, IsRefusedWithItsReasonBeforeAnyPortIsOpened) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::string file = GetParam().make(m_dir.Path());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "-i", file, "COM11"},
          std::vector<std::string>{"diff", file, "COM11"}}) {
        SCOPED_TRACE(args.front());
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exitCode, EXIT_BAD_FILE) << run.out << run.err;
        EXPECT_TRUE(run.err.starts_with("oskarenctl: " + file + ": ")) << run.err;
        EXPECT_NE(run.err.find(GetParam().mentions), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    EXPECT_TRUE(Exchanges(11).empty());
}

test::CtlRunOptions ReadingFrom(const std::string& path) {
    test::CtlRunOptions how;
    how.stdinPath = path;
    return how;
}

std::string Planted(const std::filesystem::path& path, const std::string& text) {
    test::WriteFile(path, text);
    return path.string();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnfitInputTest,
    ::testing::Values(
        UnfitCase{"Deep",
                  [](const std::filesystem::path& dir) {
                      return Planted(dir / "deep.json", std::string(2000, '['));
                  },
                  "nests deeper"},
        UnfitCase{"Folder",
                  [](const std::filesystem::path& dir) {
                      std::filesystem::create_directory(dir / "folder.json");
                      return (dir / "folder.json").string();
                  },
                  "is a folder"},
        UnfitCase{"FifoWithoutWriter",
                  [](const std::filesystem::path& dir) {
                      const std::filesystem::path fifo = dir / "fifo.json";
                      ::mkfifo(fifo.c_str(), 0600);
                      return fifo.string();
                  },
                  "is a FIFO, not a regular file"},
        UnfitCase{"DevZero", [](const std::filesystem::path&) { return std::string("/dev/zero"); },
                  "is a character device, not a regular file"},
        UnfitCase{"ProcSelfMem",
                  [](const std::filesystem::path&) { return std::string("/proc/self/mem"); },
                  "cannot be read: "},
        UnfitCase{"Oversized",
                  [](const std::filesystem::path& dir) {
                      // Well-formed settings behind more blanks than any settings file holds.
                      return Planted(dir / "big.json",
                                     std::string(SETTINGS_FILE_MAX_BYTES, ' ') +
                                         FormatSettingsFile(test::EditedSettings(), false));
                  },
                  "larger than 1 MiB"}),
    [](const ::testing::TestParamInfo<UnfitCase>& info) { return std::string(info.param.name); });

// Some devices act on being opened (a tape rewinds, a modem dials), and a FIFO's writer is let go
// by a reader's open: what is no regular file is refused without being opened at all.
TEST_F(CtlTest, AnInputThatIsNoRegularFileIsNeverOpened) {
    struct Case {
        std::filesystem::path given;
        std::filesystem::path watched;  // the node itself
    };
    ASSERT_EQ(::mkfifo(File("fifo.json").c_str(), 0600), 0);
    std::vector<Case> cases{{File("fifo.json"), File("fifo.json")}};
    // A node numbered as /dev/zero, which only root may make; watching the machine's own would
    // see every other program's opens as well.
    if (::mknod(File("zero.json").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
        cases.push_back({File("zero.json"), File("zero.json")});
    }
    std::filesystem::create_symlink(cases.back().watched, File("link.json"));
    cases.push_back({File("link.json"), cases.back().watched});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.given);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, row.watched.c_str(), IN_OPEN), 0);
        const CtlRun run = Ctl({"write", "-i", row.given.string(), "COM11"});
        EXPECT_EQ(run.exitCode, EXIT_BAD_FILE) << run.err;
        EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
        alignas(inotify_event) char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "the node was opened";
        ::close(watch);
    }
}

TEST_F(CtlTest, StandardInputIsTheSettingsFileWhenItIsADash) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const std::string file =
        Planted(File("edited.json"), FormatSettingsFile(test::EditedSettings(), false));
    const CtlRun written = Ctl({"write", "-i", "-", "COM11"}, ReadingFrom(file));
    EXPECT_EQ(written.exitCode, EXIT_ALL_OK) << written.out << written.err;
    const CtlRun same = Ctl({"diff", "-", "COM11"}, ReadingFrom(file));
    EXPECT_EQ(same.exitCode, EXIT_ALL_OK) << same.out << same.err;
    // A pipe too big for a settings file is cut off at the cap, not read to its end.
    const CtlRun big = Ctl({"diff", "-", "COM11"}, ReadingFrom("/dev/zero"));
    EXPECT_EQ(big.exitCode, EXIT_BAD_FILE) << big.out << big.err;
    EXPECT_NE(big.err.find("oskarenctl: standard input: is larger than 1 MiB"), std::string::npos)
        << big.err;
}

}  // namespace
}  // namespace oskaren::ctl
