// Appending to a record file: a torn end that an earlier writer left (a power cut, a kill
// mid-line) is mended before the next line, so that the file stays whole lines; writers take
// turns through the file's flock.

#include "line/record/record_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tools/virtual_gateway/temp_dir.h"

namespace oskaren::line {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The line that tells of a torn end, plain enough to read in a test.
std::string TellTorn(const TornEnd& torn) {
    return "torn " + std::to_string(torn.bytes) + " " + (torn.text ? "[" + *torn.text + "]" : "-");
}

class RecordFilesTest : public ::testing::Test {
protected:
    std::string Path() const { return (m_dir.Path() / "record.jsonl").string(); }

    int OpenToAppend() const { return ::open(Path().c_str(), O_RDWR | O_APPEND | O_CLOEXEC); }

    tools::TempDir m_dir;
};

TEST_F(RecordFilesTest, ATornEndIsMendedBeforeTheNextLine) {
    const std::string longRest(MOST_RECORD_LINE_BYTES + 10, 'x');
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"an empty file", "", "new\n"},
        {"whole lines", "a\nb\n", "a\nb\nnew\n"},
        {"a torn line after whole ones", "a\n{\"torn", "a\ntorn 6 [{\"torn]\nnew\n"},
        {"a file of a torn line only", "{\"to", "torn 4 [{\"to]\nnew\n"},
        {"a rest longer than any line", "a\n" + longRest,
         "a\n" + longRest + "\ntorn " + std::to_string(longRest.size() + 2) + " -\nnew\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path(), c.before);
        const int fd = OpenToAppend();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(AppendWholeMendingEnd(fd, "new\n", TellTorn));
        EXPECT_TRUE(AppendWhole(fd, "second\n"));
        ::close(fd);
        EXPECT_EQ(ReadAll(Path()), c.after + "second\n");
    }
}

// A disk that takes the cut but not the line that tells of it: the file is left as it was, torn
// end and all, rather than losing bytes that no record holds.
TEST_F(RecordFilesTest, AMendThatCannotBeWrittenLeavesTheFileAsItWas) {
    const std::string before = "a\n{\"recordVersion\":1,\"to";
    WriteAll(Path(), before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { before.size(), before.size() };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = OpenToAppend();
        const bool appended =
            AppendWholeMendingEnd(fd, "a line longer than the torn one\n", TellTorn);
        ::_exit(fd >= 0 && !appended ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the append was refused";
    EXPECT_EQ(ReadAll(Path()), before);
}

// Another writer's turn (its append and any cut-back) is waited for: the append comes after it.
TEST_F(RecordFilesTest, AnAppendWaitsForAnotherWritersTurn) {
    WriteAll(Path(), "");
    const int other = OpenToAppend();
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    constexpr auto held = std::chrono::milliseconds(300);
    std::thread release([other, held] {
        std::this_thread::sleep_for(held);
        (void)!::write(other, "theirs\n", 7);
        ::flock(other, LOCK_UN);
    });
    const int fd = OpenToAppend();
    ASSERT_GE(fd, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(AppendWhole(fd, "ours\n"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, held - std::chrono::milliseconds(20));
    release.join();
    ::close(fd);
    ::close(other);
    EXPECT_EQ(ReadAll(Path()), "theirs\nours\n");
}

}  // namespace
}  // namespace oskaren::line
