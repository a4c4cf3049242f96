// The real oskaren-virtual-gateway, run as a user who has no folder it may publish in: it names
// what it tried and why each was refused.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/gateway_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren {
namespace {

namespace fs = std::filesystem;

// A user of no one's, with no folder in /run/user.
constexpr uid_t STRANGER = 65533;

// A home that the gateway must refuse. It is made by a function because the temporary folder does
// not exist yet when the rows are set up.
struct RefusedCase {
    const char* name;
    // Makes the stranger's home in dir; returns it.
    std::function<fs::path(const fs::path& dir)> home;
    // The whole line on standard error; {home} is filled in.
    std::string message;
};
void PrintTo(const RefusedCase& row, std::ostream* os) {
    *os << row.name;
}

// Makes a folder with exactly this mode and owner. The mode is set by chmod because creation is
// subject to the umask: with 022, a folder meant to be 0777 would come out as 0755.
fs::path Folder(const fs::path& path, mode_t mode, uid_t owner) {
    fs::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

class GatewayRuntimeFolderTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GatewayRuntimeFolderTest, SaysWhichFoldersItTriedAndWhy) {
    // Both giving folders to another user and starting the gateway under that user's id need root.
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to run the gateway as another user";
    }
    const std::string runUser = "/run/user/" + std::to_string(STRANGER);
    // The link itself is examined and not its target, so a dangling symbolic link also counts as
    // existing and skips the test.
    if (fs::exists(fs::symlink_status(runUser))) {
        GTEST_SKIP() << runUser << " exists";
    }
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    // The stranger must be able to pass through this folder to reach a home inside it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const fs::path home = GetParam().home(dir.Path());
    const std::string stranger = std::to_string(STRANGER);
    // The programs run in a chain: env drops XDG_RUNTIME_DIR and sets HOME, then setpriv changes
    // the user and group and starts the gateway, which inherits that environment.
    test::GatewayProcess gateway(
        "/usr/bin/env",
        {"-u", "XDG_RUNTIME_DIR", "HOME=" + home.string(), "/usr/bin/setpriv",
         "--reuid=" + stranger, "--regid=" + stranger, "--clear-groups", "--",
         OSKAREN_VIRTUAL_GATEWAY_PATH, "--port", "31"},
        dir.Path());

    EXPECT_EQ(gateway.WaitForExit(), 1);
    std::string expected = GetParam().message;
    // The 6 is the length of "{home}". A message without that mark would make replace throw, so a
    // new row must contain it.
    expected.replace(expected.find("{home}"), 6, home.string());
    EXPECT_EQ(gateway.Stderr(), expected + "\n");
}

// The first row leaves no candidate folder at all, so its message gives a reason for each of the
// three. It spells out 65533, which has to follow STRANGER if that changes.
INSTANTIATE_TEST_SUITE_P(
    Homes, GatewayRuntimeFolderTest,
    ::testing::Values(
        RefusedCase{"NowhereSafe",
                    [](const fs::path& dir) { return Folder(dir / "open", 0777, STRANGER); },
                    "oskaren-virtual-gateway: cannot publish COM31: no private runtime folder "
                    "($XDG_RUNTIME_DIR is not set; /run/user/65533 does not exist; the home "
                    "{home} may be written by other users (mode 0777)): set XDG_RUNTIME_DIR to "
                    "a folder of your own with mode 0700"},
        RefusedCase{"HomeFolderOfAnotherUser",
                    [](const fs::path& dir) {
                        // The home itself is acceptable here, being the stranger's own and
                        // writable by nobody else. The refusal comes from the .oskaren folder
                        // inside it, which belongs to root.
                        const fs::path home = Folder(dir / "home", 0755, STRANGER);
                        Folder(home / ".oskaren", 0700, 0);
                        return home;
                    },
                    "oskaren-virtual-gateway: cannot publish COM31 in {home}/.oskaren: the folder "
                    "belongs to another user (uid 0)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren
