// Where virtual ports are published, with folders made by this user and by another one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/serial/virtual_ports.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;

fs::path Folder(const fs::path& path, mode_t mode, uid_t owner = ::geteuid()) {
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    if (owner != ::geteuid()) {
        (void)!::chown(path.c_str(), owner, owner);
    }
    return path;
}

// Candidate folders of every kind the choice meets, in a temporary folder of the test's own.
class RuntimeDirChoice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.IsMade());
        fs::create_directory_symlink(own, link);
        std::ofstream(file) << "not a folder";
    }

    test::TempDir dir;
    const fs::path own = Folder(dir.Path() / "own", 0700);
    const fs::path shared = Folder(dir.Path() / "shared", 0770);
    const fs::path readable = Folder(dir.Path() / "readable", 0755);
    const fs::path link = dir.Path() / "link";
    const fs::path file = dir.Path() / "file";
    const fs::path home = Folder(dir.Path() / "home", 0755);
    const fs::path openHome = Folder(dir.Path() / "open-home", 0777);
    const fs::path missing = dir.Path() / "missing";
};

TEST_F(RuntimeDirChoice, TakesTheFirstFolderOfTheUserAloneElseTheHome) {
    struct Case {
        const char* name;
        RuntimeDirCandidates candidates;
        fs::path expected;
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR first", {own.string(), shared, home}, own / "oskaren"},
        {"XDG_RUNTIME_DIR open to the group", {shared.string(), own, home}, own / "oskaren"},
        {"XDG_RUNTIME_DIR readable by others", {readable.string(), own, home}, own / "oskaren"},
        {"XDG_RUNTIME_DIR a link", {link.string(), missing, home}, home / ".oskaren"},
        {"XDG_RUNTIME_DIR a file", {file.string(), missing, home}, home / ".oskaren"},
        {"XDG_RUNTIME_DIR relative", {"own", missing, home}, home / ".oskaren"},
        {"unset, /run/user/<uid> there", {"", own, home}, own / "oskaren"},
        {"neither", {"", missing, home}, home / ".oskaren"},
        {"a home others may write", {"", missing, openHome}, fs::path()},
        {"no home", {"", missing, ""}, fs::path()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRuntimeDir(c.candidates), c.expected) << c.name;
    }
}

TEST_F(RuntimeDirChoice, SaysWhyEachCandidateIsRefused) {
    const std::string d = dir.Path().string();

    struct Case {
        const char* name;
        RuntimeDirCandidates candidates;
        std::string expected;
    };
    const Case cases[] = {
        {"none set or there",
         {"", missing, openHome},
         "$XDG_RUNTIME_DIR is not set; " + d + "/missing does not exist; the home " + d +
             "/open-home may be written by other users (mode 0777)"},
        {"open, a link, a file",
         {shared.string(), link, file},
         "$XDG_RUNTIME_DIR " + d + "/shared is open to other users (mode 0770); " + d +
             "/link is a symbolic link; the home " + d + "/file is not a folder"},
        {"relative, readable, no home",
         {"own", readable, ""},
         "$XDG_RUNTIME_DIR own is not an absolute path; " + d +
             "/readable is open to other users (mode 0755); no home folder is known"},
        {"only the refused ones", {own.string(), missing, readable}, d + "/missing does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeRefusedRuntimeDirs(c.candidates), c.expected) << c.name;
    }
}

TEST(RuntimeDir, AFolderOfAnotherUserIsNeverTaken) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    const fs::path theirs = Folder(dir.Path() / "theirs", 0700, test::NOBODY_ID);
    const fs::path home = Folder(dir.Path() / "home", 0755);
    EXPECT_EQ(ChooseRuntimeDir({theirs.string(), theirs, home}), home / ".oskaren");
    EXPECT_EQ(DescribeRefusedRuntimeDirs({theirs.string(), theirs, home}),
              "$XDG_RUNTIME_DIR " + theirs.string() + " belongs to another user (uid 65534); " +
                  theirs.string() + " belongs to another user (uid 65534)");
}

struct TakenFirst {
    const char* name;
    // Run as the other user; 0 when it made the name, EEXIST when the name was there already.
    int (*plant)(const fs::path& oldCandidate);
};
void PrintTo(const TakenFirst& row, std::ostream* os) {
    *os << row.name;
}

int Made(int result) {
    return result == 0 ? 0 : errno;
}

// The user whose ports another local user tries to keep from being published: one without an
// entry in the password database, so that nothing of a real user is touched. Its old folder
// name in /tmp is planted exclusively, so that another case or another run on this machine,
// or a plant left by a run that died, never shares it with this one.
struct Victim {
    uid_t uid = 0;
    fs::path oldCandidate;  // planted by the other user; empty when no name could be made
    int planted = -1;       // the planting child's exit code
};
Victim PlantForAFreeVictim(int (*plant)(const fs::path&)) {
    constexpr uid_t FIRST = 60000;
    constexpr uid_t LAST = 65000;
    const uid_t start = FIRST + static_cast<uid_t>(::getpid()) % (LAST - FIRST);
    for (uid_t step = 0; step <= LAST - FIRST; ++step) {
        const uid_t uid = FIRST + (start - FIRST + step) % (LAST - FIRST + 1);
        if (::getpwuid(uid) != nullptr) {
            continue;
        }
        Victim victim{uid, "/tmp/oskaren-" + std::to_string(uid), -1};
        victim.planted = test::RunInChild([&] {
            if (!test::DropToNobody()) {
                return test::CHILD_CANNOT_DROP;
            }
            const int made = plant(victim.oldCandidate);
            return made == 0 && fs::exists(fs::symlink_status(victim.oldCandidate)) ? 0 : made;
        });
        if (victim.planted != EEXIST) {
            return victim;
        }
    }
    return {};
}

class RuntimeDirTakenTest : public ::testing::TestWithParam<TakenFirst> {};

// Another local user creates every name the folder used to have before the victim starts:
// /tmp/oskaren-<uid> as a folder, a link or a file (/run/user/<uid> and what is in it only
// root can make). The victim's gateway still publishes and its program still finds the port.
TEST_P(RuntimeDirTakenTest, AnotherUserCannotKeepTheVictimsPortsFromBeingPublished) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to run two other users";
    }
    const Victim victim = PlantForAFreeVictim(GetParam().plant);
    if (victim.planted == test::CHILD_CANNOT_DROP) {
        GTEST_SKIP() << "cannot switch to uid " << test::NOBODY_ID << " here";
    }
    ASSERT_FALSE(victim.oldCandidate.empty()) << "every old folder name in /tmp is taken";
    // The name is this run's own now, whatever the planting child made of it.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removePlant(
        &victim.oldCandidate, [](const fs::path* at) {
            std::error_code ignored;
            fs::remove_all(*at, ignored);
        });
    ASSERT_EQ(victim.planted, 0) << victim.oldCandidate;

    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const uid_t uid = victim.uid;
    const fs::path home = Folder(dir.Path() / "victim", 0700, uid);
    const int published = test::RunInChild([&home, uid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            return test::CHILD_CANNOT_DROP;
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", home.c_str(), 1);
        const fs::path runtime = DefaultRuntimeDir();
        const VirtualPortPublication publication(97, "/dev/null", "victim's gateway", runtime);
        if (!publication.IsPublished()) {
            return 1;
        }
        for (const ComPortEntry& port : LiveVirtualPorts(DefaultRuntimeDir())) {
            if (port.number == 97 && port.device == "/dev/null") {
                return runtime == home / ".oskaren" ? 0 : 2;
            }
        }
        return 3;
    });
    ASSERT_NE(published, test::CHILD_CANNOT_DROP);
    EXPECT_EQ(published, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, RuntimeDirTakenTest,
    ::testing::Values(
        TakenFirst{"Folder", [](const fs::path& at) { return Made(::mkdir(at.c_str(), 0777)); }},
        TakenFirst{"Link", [](const fs::path& at) { return Made(::symlink("/tmp", at.c_str())); }},
        TakenFirst{"File",
                   [](const fs::path& at) {
                       const int fd =
                           ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
                       if (fd < 0) {
                           return errno;
                       }
                       const bool written = ::write(fd, "taken", 5) == 5;
                       ::close(fd);
                       return written ? 0 : EIO;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::platform
