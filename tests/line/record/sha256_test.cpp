/*
 * Feeds known messages to Sha256Hex and compares the hex text it returns with the expected
 * digests. The rows at the end go one at a time to a single parameterised test, which first turns
 * the message into bytes. A row's name serves twice, as the end of the test's name and as what a
 * failure prints.
 */
#include "line/record/sha256.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace oskaren::line {
namespace {

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};
void PrintTo(const Vector& row, std::ostream* os) {
    *os << row.name;
}

class Sha256Test : public ::testing::TestWithParam<Vector> {};

// The published test vectors, and lengths on both sides of the padding's chunk boundary.
TEST_P(Sha256Test, GivesThePublishedDigest) {
    const std::string& message = GetParam().message;
    const std::vector<std::uint8_t> bytes(message.begin(), message.end());
    EXPECT_EQ(Sha256Hex(bytes), GetParam().digest);
}

// A chunk has 64 bytes, and padding adds a marker byte and an 8-byte length: 56 + 1 + 8 = 65, so
// 56 bytes is the shortest message that needs a second chunk.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    ::testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoChunks_56", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"FourChunks_112",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqkl"
               "mnopqrlmnopqrsmnopqrstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::line
