#include "platform/serial/device_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/access_acl.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::serial {
namespace {

// A device of user 100 and group 20, as a serial adapter belongs to root and dialout.
struct stat Device(mode_t mode) {
    struct stat device {};
    device.st_mode = S_IFCHR | mode;
    device.st_uid = 100;
    device.st_gid = 20;
    return device;
}

TEST(DeviceAccess, TheFirstClassOfBitsThatMatchesDecides) {
    const struct {
        const char* name;
        mode_t mode;
        Credentials who;
        bool could;
    } cases[] = {
        {"root, whatever the mode", 0000, {0, 0, {}}, true},
        {"the owner, read-write", 0600, {100, 1, {}}, true},
        {"the owner, read only", 0400, {100, 1, {}}, false},
        {"the owner kept out by its own bits, not let in by the group's",
         0060,
         {100, 20, {}},
         false},
        {"the primary group", 0660, {200, 20, {}}, true},
        {"a supplementary group", 0660, {200, 1, {7, 20, 9}}, true},
        {"the group, write only", 0620, {200, 20, {}}, false},
        {"the group kept out, not let in by everyone's bits", 0606, {200, 20, {}}, false},
        {"another user by everyone's bits", 0666, {200, 1, {7}}, true},
        {"another user", 0660, {200, 1, {7}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CouldOpenReadWrite(Device(c.mode), c.who), c.could) << c.name;
    }
}

// An ACL may let in a user the mode bits do not name, so where a file has one the bits are not
// the judge; a file without one, as chmod leaves it, is judged by them.
TEST(DeviceAccess, TheModeBitsDoNotTellWhereAnAclIs) {
    test::TempDir dir;
    ASSERT_TRUE(dir.IsMade());
    const std::string path = (dir.Path() / "device").string();
    std::ofstream(path).close();
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(ModeBitsTellAccess(path));
    if (!test::GrantByAcl(path, test::NOBODY_ID)) {
        GTEST_SKIP() << "the file system of " << path << " keeps no ACLs";
    }
    EXPECT_FALSE(ModeBitsTellAccess(path));
    EXPECT_FALSE(ModeBitsTellAccess((dir.Path() / "missing").string())) << "nothing to tell by";
}

}  // namespace
}  // namespace oskaren::serial
