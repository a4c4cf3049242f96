// The gateway core: how it takes requests apart, what it answers, and serving a real pty.

#include "tools/virtual_gateway/virtual_gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "platform/serial/pseudo_terminal.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::tools {
namespace {

using test::Bytes;

// Gives each row's name to googletest as the test name. Such names may hold only letters, digits
// and underscores and must not repeat within a suite, so new rows have to keep to that.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// A block full of fill with the command put over byte 0. The block and the request are the same 40
// bytes, so WriteRequest(0x33) is A0 followed by 39 times 33.
Bytes WriteRequest(std::uint8_t fill) {
    Bytes block(PARAM_BLOCK_SIZE, fill);
    block[0] = CMD_WRITE_PARAMS;
    return block;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Takes from up to but not including to, so Slice(block, 1, 21) is 20 bytes. Nothing checks the
// range: to must not exceed the size.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A length of 36 leaves off the four version bytes, which a unit does not take over from a write.
Bytes BlockBytes(const ParamBlock& block, std::size_t length = PARAM_BLOCK_SIZE) {
    return Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
}

// The part of an exchange that reassembly decides: which bytes were taken together, and as what.
// Replies and delays are left out, so these tests do not depend on them.
struct Request {
    RequestKind kind;
    Bytes bytes;

    friend bool operator==(const Request&, const Request&) = default;
};
// Googletest finds this by argument lookup, so it must stay in the namespace of Request. A failed
// comparison then shows log lines instead of raw bytes.
void PrintTo(const Request& request, std::ostream* os) {
    *os << FormatExchange({request.kind, request.bytes, {}});
}

// Reassembly ----------------------------------------------------------------------------------

struct ReassemblyCase {
    const char* name;
    // Each entry is handed over in one Feed call, so the splits between entries are the pieces
    // under test.
    std::vector<Bytes> feeds;
    std::vector<Request> expected;  // across all feeds, in order
};
void PrintTo(const ReassemblyCase& row, std::ostream* os) {
    *os << row.name;
}

const Bytes READ_REQUEST{CMD_READ_PARAMS, 0x00, 0x00};
// If the gateway looked for commands inside a block it is still collecting, the 39 data bytes
// would turn up as extra probes.
const Bytes WRITE_F1 = WriteRequest(CMD_PROBE);  // a block full of command bytes

class ReassemblyTest : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(ReassemblyTest, FindsEachRequestWhateverPiecesItCameIn) {
    // One gateway takes all the feeds of a row, as the bytes of an unfinished request must survive
    // from one call to the next.
    VirtualGateway gateway;
    std::vector<Request> got;
    for (const Bytes& feed : GetParam().feeds) {
        for (const GatewayExchange& exchange : gateway.Feed(feed)) {
            got.push_back({exchange.kind, exchange.request});
        }
    }
    // The feeds' results are joined into one list, so a row fixes the order of requests but not
    // which feed completed them.
    EXPECT_EQ(got, GetParam().expected);
    // Each row ends on a complete request; a byte still held back here would be swallowed into
    // whatever came next.
    EXPECT_FALSE(gateway.HasPartialRequest());
}

// Bytes that start no request are gathered into one Ignored exchange, reported ahead of the
// request behind them: 13 37 F1 gives 13 37 as ignored, then a probe. A read needs both zeros. In
// A1 01 F1 the 01 breaks it off, so A1 01 is ignored and F1 still counts. In A1 00 followed by A1
// 00 00 the second A1 ends the first attempt and starts a new one, so no valid read is lost.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ReassemblyTest,
    ::testing::Values(
        ReassemblyCase{"F1", {{CMD_PROBE}}, {{RequestKind::Probe, {CMD_PROBE}}}},
        ReassemblyCase{"F1_F2_A1_00_00_InOnePiece",
                       {Concat({{CMD_PROBE, CMD_SELF_TEST}, READ_REQUEST})},
                       {{RequestKind::Probe, {CMD_PROBE}},
                        {RequestKind::SelfTest, {CMD_SELF_TEST}},
                        {RequestKind::ReadParams, READ_REQUEST}}},
        ReassemblyCase{"A1_Then_00_Then_00",
                       {{CMD_READ_PARAMS}, {0x00}, {0x00}},
                       {{RequestKind::ReadParams, READ_REQUEST}}},
        ReassemblyCase{"WriteIn1_20_19Bytes",
                       {Slice(WRITE_F1, 0, 1), Slice(WRITE_F1, 1, 21), Slice(WRITE_F1, 21, 40)},
                       {{RequestKind::WriteParams, WRITE_F1}}},
        ReassemblyCase{"WriteThenProbeInTwoPieces",
                       {Slice(WRITE_F1, 0, 30), Concat({Slice(WRITE_F1, 30, 40), {CMD_PROBE}})},
                       {{RequestKind::WriteParams, WRITE_F1}, {RequestKind::Probe, {CMD_PROBE}}}},
        ReassemblyCase{"Garbage_13_37_BeforeF1",
                       {{0x13, 0x37, CMD_PROBE}},
                       {{RequestKind::Ignored, {0x13, 0x37}}, {RequestKind::Probe, {CMD_PROBE}}}},
        ReassemblyCase{
            "GarbageAloneThenF2",
            {{0x00, ACK_OK}, {CMD_SELF_TEST}},
            {{RequestKind::Ignored, {0x00, ACK_OK}}, {RequestKind::SelfTest, {CMD_SELF_TEST}}}},
        ReassemblyCase{
            "A1_01_IsNoRead",
            {{CMD_READ_PARAMS, 0x01, CMD_PROBE}},
            {{RequestKind::Ignored, {CMD_READ_PARAMS, 0x01}}, {RequestKind::Probe, {CMD_PROBE}}}},
        ReassemblyCase{"A1_00_ThenA1_00_00",
                       {{CMD_READ_PARAMS, 0x00}, READ_REQUEST},
                       {{RequestKind::Ignored, {CMD_READ_PARAMS, 0x00}},
                        {RequestKind::ReadParams, READ_REQUEST}}}),
    RowName<ReassemblyCase>);

TEST(VirtualGateway, GivesUpAnIncompleteRequestOnlyWhenTold) {
    VirtualGateway gateway;
    // Three of the 40 bytes of a write: Feed holds them back and reports nothing, not even an
    // ignored run.
    EXPECT_TRUE(gateway.Feed(Bytes{CMD_WRITE_PARAMS, 0x01, 0x02}).empty());
    EXPECT_TRUE(gateway.HasPartialRequest());

    const std::optional<GatewayExchange> dropped = gateway.DropPartialRequest();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind, RequestKind::Ignored);
    EXPECT_EQ(dropped->request, (Bytes{CMD_WRITE_PARAMS, 0x01, 0x02}));
    // The first call emptied the buffer, so a second one has nothing to report.
    EXPECT_FALSE(gateway.DropPartialRequest());

    // Had the three bytes been kept, F1 would be taken as the fourth byte of the write and get no
    // answer.
    const std::vector<GatewayExchange> next = gateway.Feed(Bytes{CMD_PROBE});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].reply, Bytes{ACK_OK});
}

// Replies -------------------------------------------------------------------------------------

struct ReplyCase {
    const char* name;
    GatewayOptions options;
    Bytes request;
    Bytes reply;
    // Rows that leave this out expect no delay, which also covers those whose delay is limited to
    // another command.
    std::uint32_t delayMs = 0;
};
void PrintTo(const ReplyCase& row, std::ostream* os) {
    *os << row.name;
}

// What an untouched gateway returns for a read; later tests also take the version bytes from its
// end.
const Bytes BLOCK = BlockBytes(DefaultGatewayBlock());

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, AnswersAsConfigured) {
    VirtualGateway gateway(GetParam().options);
    const std::vector<GatewayExchange> exchanges = gateway.Feed(GetParam().request);
    // A silent gateway still reports the request, as one exchange with an empty reply, so this
    // holds for every row.
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].reply, GetParam().reply);
    // Feed only states the delay and the test compares the number; nothing here measures time.
    EXPECT_EQ(exchanges[0].delayMs, GetParam().delayMs);
}

constexpr RequestKind PROBE = RequestKind::Probe;
constexpr RequestKind SELF_TEST = RequestKind::SelfTest;
constexpr RequestKind READ = RequestKind::ReadParams;
constexpr RequestKind WRITE = RequestKind::WriteParams;

// ackReply serves both probes and writes, while the self-test has a reply of its own. readLength
// cuts or extends the block: 39 drops the last byte, 45 adds five filler bytes after the 40, and 0
// sends nothing. An empty faultsOn applies the faults to all commands; otherwise they touch only
// those listed, so a delay of 250 on READ leaves a probe with its normal reply and delay 0.
INSTANTIATE_TEST_SUITE_P(
    Options, ReplyTest,
    ::testing::Values(
        ReplyCase{"ProbeByDefault", {}, {CMD_PROBE}, {ACK_OK}},
        ReplyCase{"ProbeWrongAck", {.ackReply = {WRONG_ACK}}, {CMD_PROBE}, {WRONG_ACK}},
        ReplyCase{"ProbeAck_AA_AA", {.ackReply = {0xAA, 0xAA}}, {CMD_PROBE}, {0xAA, 0xAA}},
        ReplyCase{"ProbeSilent", {.silent = true}, {CMD_PROBE}, {}},
        ReplyCase{"SelfTestByDefault", {}, {CMD_SELF_TEST}, {ACK_OK, ACK_OK}},
        ReplyCase{"SelfTest_AA_00", {.selfTestReply = {0xAA, 0x00}}, {CMD_SELF_TEST}, {0xAA, 0x00}},
        ReplyCase{"SelfTestSilent", {.silent = true}, {CMD_SELF_TEST}, {}},
        ReplyCase{"ReadByDefault", {}, READ_REQUEST, BLOCK},
        ReplyCase{"ReadLength0", {.readLength = 0}, READ_REQUEST, {}},
        ReplyCase{"ReadLength39", {.readLength = 39}, READ_REQUEST, Slice(BLOCK, 0, 39)},
        ReplyCase{"ReadLength45",
                  {.readLength = 45},
                  READ_REQUEST,
                  Concat({BLOCK, Bytes(5, READ_FILLER)})},
        ReplyCase{"ReadSilent", {.silent = true}, READ_REQUEST, {}},
        ReplyCase{"WriteByDefault", {}, WriteRequest(0x00), {ACK_OK}},
        ReplyCase{"WriteWrongAck", {.ackReply = {WRONG_ACK}}, WriteRequest(0x00), {WRONG_ACK}},
        ReplyCase{"WriteSilent", {.silent = true}, WriteRequest(0x00), {}},
        ReplyCase{"ProbeDelay250", {.delayMs = 250}, {CMD_PROBE}, {ACK_OK}, 250},
        ReplyCase{"ReadDelay250", {.delayMs = 250}, READ_REQUEST, BLOCK, 250},
        // Faults limited to some commands leave the others answered soundly.
        ReplyCase{
            "ProbeSilentOnWrite", {.silent = true, .faultsOn = {WRITE}}, {CMD_PROBE}, {ACK_OK}},
        ReplyCase{
            "WriteSilentOnWrite", {.silent = true, .faultsOn = {WRITE}}, WriteRequest(0x00), {}},
        ReplyCase{
            "ReadDelay250OnRead", {.delayMs = 250, .faultsOn = {READ}}, READ_REQUEST, BLOCK, 250},
        ReplyCase{
            "ProbeDelay250OnRead", {.delayMs = 250, .faultsOn = {READ}}, {CMD_PROBE}, {ACK_OK}},
        ReplyCase{"SelfTestDelay250OnProbeAndRead",
                  {.delayMs = 250, .faultsOn = {PROBE, READ}},
                  {CMD_SELF_TEST},
                  {ACK_OK, ACK_OK}},
        ReplyCase{"ProbeWrongAckOnWrite",
                  {.ackReply = {WRONG_ACK}, .faultsOn = {WRITE}},
                  {CMD_PROBE},
                  {ACK_OK}},
        ReplyCase{"WriteWrongAckOnWrite",
                  {.ackReply = {WRONG_ACK}, .faultsOn = {WRITE}},
                  WriteRequest(0x00),
                  {WRONG_ACK}},
        ReplyCase{"WriteWrongAckOnProbe",
                  {.ackReply = {WRONG_ACK}, .faultsOn = {PROBE}},
                  WriteRequest(0x00),
                  {ACK_OK}},
        ReplyCase{
            "ReadLength39OnWrite", {.readLength = 39, .faultsOn = {WRITE}}, READ_REQUEST, BLOCK},
        ReplyCase{"ReadLength39OnRead",
                  {.readLength = 39, .faultsOn = {READ}},
                  READ_REQUEST,
                  Slice(BLOCK, 0, 39)},
        ReplyCase{"SelfTest_AA_00OnRead",
                  {.selfTestReply = {0xAA, 0x00}, .faultsOn = {READ}},
                  {CMD_SELF_TEST},
                  {ACK_OK, ACK_OK}},
        ReplyCase{"SelfTestSilentOnSelfTest",
                  {.silent = true, .faultsOn = {SELF_TEST}},
                  {CMD_SELF_TEST},
                  {}}),
    RowName<ReplyCase>);

TEST(VirtualGateway, DefaultBlockIsAFreshConfigurationWithVersions) {
    const GatewaySettings settings = UnpackParamBlock(DefaultGatewayBlock());
    // The command is part of the stored block, so a block read back begins just like a write
    // request.
    EXPECT_EQ(DefaultGatewayBlock()[0], CMD_WRITE_PARAMS);
    EXPECT_EQ(settings.portA.baudIndex, 12);  // "500Kbps"
    EXPECT_EQ(settings.portB.baudIndex, 10);  // "250Kbps"
    EXPECT_EQ(settings.fwVersion, (std::array<std::uint8_t, 2>{0x01, 0x02}));
    EXPECT_EQ(settings.hwVersion, (std::array<std::uint8_t, 2>{0x0A, 0x0B}));
}

TEST(VirtualGateway, ReadAfterWriteReturnsTheWrittenBlockButKeepsItsVersions) {
    VirtualGateway gateway;
    Bytes written = test::Pattern(PARAM_BLOCK_SIZE, 0x40);
    written[0] = CMD_WRITE_PARAMS;
    ASSERT_EQ(gateway.Feed(written).size(), 1u);

    const std::vector<GatewayExchange> read = gateway.Feed(READ_REQUEST);
    ASSERT_EQ(read.size(), 1u);
    Bytes expected = written;
    // The first 36 bytes come back as written; the last four stay those of the default block, so
    // the versions sent in the write have no effect.
    std::copy(BLOCK.begin() + 36, BLOCK.end(), expected.begin() + 36);
    EXPECT_EQ(read[0].reply, expected);
}

struct RefusedWriteCase {
    const char* name;
    GatewayOptions options;
};
void PrintTo(const RefusedWriteCase& row, std::ostream* os) {
    *os << row.name;
}

class RefusedWriteTest : public ::testing::TestWithParam<RefusedWriteCase> {};

TEST_P(RefusedWriteTest, LeavesTheBlockAsItWas) {
    VirtualGateway gateway(GetParam().options);
    // The result is not looked at, since only the stored block matters here; the replies are
    // covered by ReplyTest.
    gateway.Feed(WriteRequest(0x33));
    EXPECT_EQ(gateway.Block(), DefaultGatewayBlock());
}

// An acknowledgement other than a single ACK_OK means the write was refused. That includes AA AA,
// although its first byte is the right one.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedWriteTest,
    ::testing::Values(RefusedWriteCase{"Silent", {.silent = true}},
                      RefusedWriteCase{"WrongAck", {.ackReply = {WRONG_ACK}}},
                      RefusedWriteCase{"Ack_AA_AA", {.ackReply = {ACK_OK, ACK_OK}}},
                      RefusedWriteCase{"SilentOnWrite", {.silent = true, .faultsOn = {WRITE}}}),
    RowName<RefusedWriteCase>);

TEST(VirtualGateway, StoresAWriteWhenItsFaultsAreOnOtherCommands) {
    // Two faults at once, either of which would stop a write from being stored if it applied to
    // WRITE.
    VirtualGateway gateway({.silent = true, .ackReply = {WRONG_ACK}, .faultsOn = {PROBE, READ}});
    gateway.Feed(WriteRequest(0x33));
    // Only the first 36 bytes can match, because the version bytes at the end stay the gateway's
    // own.
    EXPECT_EQ(BlockBytes(gateway.Block(), 36), Slice(WriteRequest(0x33), 0, 36));
}

// A unit that acknowledges a write yet keeps something else; faults limited to other commands
// leave it sound.
TEST(VirtualGateway, StoreAlteredKeepsTheWriteWithOneByteInvertedYetAcknowledgesIt) {
    struct Case {
        const char* name;
        GatewayOptions options;
        bool altered;
    };
    const Case cases[] = {
        {"StoreAltered", {.storeAltered = true}, true},
        {"StoreAlteredOnWrite", {.faultsOn = {WRITE}, .storeAltered = true}, true},
        {"StoreAlteredOnProbe", {.faultsOn = {PROBE}, .storeAltered = true}, false},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, which would otherwise show only the line
        // inside the loop.
        SCOPED_TRACE(c.name);
        VirtualGateway gateway(c.options);
        const std::vector<GatewayExchange> write = gateway.Feed(WriteRequest(0x33));
        ASSERT_EQ(write.size(), 1u);
        // The reply is the sound one in all three cases; the altered byte shows up only when the
        // block itself is looked at.
        EXPECT_EQ(write[0].reply, (Bytes{ACK_OK}));
        Bytes expected = Slice(WriteRequest(0x33), 0, 36);
        if (c.altered) {
            // Flipping all the bits makes sure that the byte differs whatever was written: a 33
            // becomes CC.
            expected[ALTERED_OFFSET] ^= 0xFF;
        }
        EXPECT_EQ(BlockBytes(gateway.Block(), 36), expected);
    }
}

TEST(VirtualGateway, StoreBlockHoldsTheBlockWhateverTheFaultsAndKeepsTheVersions) {
    // Each of these options would keep a write request from being stored as sent; StoreBlock must
    // not heed them.
    for (const GatewayOptions& options :
         {GatewayOptions{.silent = true}, GatewayOptions{.ackReply = {WRONG_ACK}},
          GatewayOptions{.storeAltered = true}}) {
        VirtualGateway gateway(options);
        ParamBlock block{};
        // Byte 0 is filled as well, so this is no valid write request. The expected bytes below
        // start with 5C too: StoreBlock takes the block as it is and does not put the command in.
        block.fill(0x5C);
        gateway.StoreBlock(block);
        Bytes expected = BlockBytes(block, 36);
        // The last four bytes come from the default block: 36 given bytes plus 4 kept ones make up
        // the 40.
        const Bytes versions = Slice(BlockBytes(DefaultGatewayBlock()), 36, 40);
        expected.insert(expected.end(), versions.begin(), versions.end());
        EXPECT_EQ(BlockBytes(gateway.Block()), expected);
    }
}

// Log lines -----------------------------------------------------------------------------------

TEST(FormatExchange, OneReadableLinePerExchange) {
    // The names are padded to ten columns so that the bytes line up: "probe" gets five spaces and
    // "self-test" one.
    EXPECT_EQ(FormatExchange({RequestKind::Probe, {CMD_PROBE}, {ACK_OK}}), "probe     F1 -> AA");
    EXPECT_EQ(FormatExchange({RequestKind::SelfTest, {CMD_SELF_TEST}, {0xAA, 0x00}}),
              "self-test F2 -> AA 00");
    EXPECT_EQ(FormatExchange({RequestKind::ReadParams, READ_REQUEST, {}}),
              "read      A1 00 00 -> (no reply)");
    // Four bytes carry a count, while the three of the read request do not.
    EXPECT_EQ(FormatExchange({RequestKind::ReadParams, READ_REQUEST, {0x01, 0x02, 0x03, 0x04}}),
              "read      A1 00 00 -> 01 02 03 04 (4 bytes)");
    // An ignored run has no arrow, as no answer was due.
    EXPECT_EQ(FormatExchange({RequestKind::Ignored, {0x13, 0x37}, {}}), "ignored   13 37");
    // Only the silences a unit does not always keep say why.
    const struct {
        NoReply why;
        const char* line;
    } silences[] = {{NoReply::Silent, "probe     F1 -> (no reply)"},
                    {NoReply::Absent, "probe     F1 -> (no reply)"},
                    {NoReply::Dead, "probe     F1 -> (no reply: dead)"},
                    {NoReply::Dropped, "probe     F1 -> (no reply: dropped)"},
                    {NoReply::Restarting, "probe     F1 -> (no reply: restarting)"}};
    // Silent and Absent give the same line; the other three reasons are named in it.
    for (const auto& silence : silences) {
        GatewayExchange exchange{RequestKind::Probe, {CMD_PROBE}, {}};
        exchange.noReply = silence.why;
        EXPECT_EQ(FormatExchange(exchange), silence.line);
    }
    const std::string write =
        FormatExchange({RequestKind::WriteParams, WriteRequest(0x00), {ACK_OK}});
    std::string zeros;
    // 39 zeros, as the command A0 is the first of the 40 bytes. The count stands right after the
    // request, in front of the arrow.
    for (int i = 0; i < 39; ++i) {
        zeros += " 00";
    }
    EXPECT_EQ(write, "write     A0" + zeros + " (40 bytes) -> AA");
}

// Serving a pty -------------------------------------------------------------------------------

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = platform::PseudoTerminal::Open(&error);
        ASSERT_TRUE(m_pty.IsOpen()) << error;
        // The test plays the program at the other end of the line through the slave side, while
        // Serve works on the master. O_NOCTTY keeps the terminal from becoming the controlling one
        // of the test process.
        m_client = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(m_client, 0);
        ASSERT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
    }
    void TearDown() override {
        // The thread still uses the pty and the stop pipe, so it has to end before anything is
        // closed.
        Stop();
        for (int fd : {m_client, m_stop[0], m_stop[1]}) {
            // If SetUp failed halfway, the descriptors it did not reach are still -1.
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void Start(GatewayOptions options = {}) {
        // The options are set before the thread starts, so Serve sees them from its first request
        // on.
        m_gateway.SetOptions(std::move(options));
        m_thread = std::thread([this] {
            // Serve returns only when it ends, and m_end is written then. Tests must call Stop,
            // which joins the thread, before they read it.
            m_end = m_gateway.Serve(m_pty.Master(), m_stop[0], [](const GatewayExchange&) {});
        });
    }
    void Stop() {
        // Lets TearDown call this again after a test has already stopped the gateway.
        if (m_thread.joinable()) {
            const char byte = 1;
            (void)!::write(m_stop[1], &byte, 1);
            m_thread.join();
        }
    }

    platform::PseudoTerminal m_pty;
    int m_client = -1;
    int m_stop[2] = {-1, -1};
    VirtualGateway m_gateway;
    // Starts as a value no test expects, so a check for Stopped cannot pass unless Serve returned
    // it.
    VirtualGateway::ServeEnd m_end = VirtualGateway::ServeEnd::DeviceLost;
    std::thread m_thread;
};

TEST_F(ServeTest, AnswersOnTheLineAndStopsWhenTold) {
    Start();
    ASSERT_TRUE(test::WriteAll(m_client, Concat({{0x13, CMD_PROBE}, READ_REQUEST})));
    // The stray 13 draws no reply, so the 41 bytes are the probe's acknowledgement followed by the
    // whole block, in the order asked.
    EXPECT_EQ(test::ReadUpTo(m_client, 1 + PARAM_BLOCK_SIZE), Concat({{ACK_OK}, BLOCK}));
    Stop();
    EXPECT_EQ(m_end, VirtualGateway::ServeEnd::Stopped);
}

TEST_F(ServeTest, AStrayWriteCommandDoesNotSwallowTheNextRequest) {
    Start();
    ASSERT_TRUE(test::WriteAll(m_client, {CMD_WRITE_PARAMS}));
    // Longer than the gateway waits for the rest of a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * PARTIAL_REQUEST_TIMEOUT_MS));
    // Without the timeout this F1 would become the second byte of the unfinished write, and the
    // read below would get nothing.
    ASSERT_TRUE(test::WriteAll(m_client, {CMD_PROBE}));
    EXPECT_EQ(test::ReadUpTo(m_client, 1), Bytes{ACK_OK});
    EXPECT_EQ(m_gateway.Block(), DefaultGatewayBlock());
}

TEST_F(ServeTest, AStopEndsAReplyDelayWithoutAnswering) {
    // The delay is a minute, so a stop that waited for it to run out would hold up the join in
    // Stop.
    Start({.delayMs = 60000});
    ASSERT_TRUE(test::WriteAll(m_client, {CMD_PROBE}));
    // Once the request is taken, the gateway is inside its delay.
    const auto deadline = std::chrono::steady_clock::now() + test::GENEROUS_WAIT;
    // An empty queue on the master shows that the gateway has read the probe. The deadline keeps a
    // gateway that never reads from hanging the test.
    while (test::QueuedOn(m_pty.Master()) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Having read the probe does not yet mean waiting in the delay; this gives the thread time to
    // get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Stop();
    EXPECT_EQ(m_end, VirtualGateway::ServeEnd::Stopped);
    EXPECT_TRUE(test::ReadStray(m_client).empty());
}

// The fixture learns of a unit that left with its read-back only once that reply is out.
TEST_F(ServeTest, AnnouncesAUnitThatLeavesWithItsReadBackAfterTheReply) {
    Start({.unit = 4, .leavesAfterReadBack = true});
    // Both requests go out together: the write arms the departure and the read sets it off, with
    // no pause between them.
    ASSERT_TRUE(test::WriteAll(m_client, Concat({WriteRequest(0x00), READ_REQUEST})));
    // One byte acknowledges the write and 40 bring the block, so the read-back was sent in full
    // before the unit left.
    const Bytes replies = test::ReadUpTo(m_client, 1 + PARAM_BLOCK_SIZE);
    ASSERT_EQ(replies.size(), 1 + PARAM_BLOCK_SIZE);
    EXPECT_EQ(replies[0], ACK_OK);
    pollfd departure{m_gateway.DepartureFd(), POLLIN, 0};
    // A result of 1 means the descriptor became readable; on a timeout poll returns 0, so a
    // departure that is never announced fails instead of hanging.
    ASSERT_EQ(::poll(&departure, 1, static_cast<int>(test::GENEROUS_WAIT.count())), 1);
    // Another unit's departure it is not; and once taken, it is gone.
    EXPECT_FALSE(m_gateway.TakeDeparture(5));
    // The call for unit 5 used up the announcement although it did not match, so even the right
    // number now gets false.
    EXPECT_FALSE(m_gateway.TakeDeparture(4));
    // The line is empty now: a probe goes unanswered.
    ASSERT_TRUE(test::WriteAll(m_client, {CMD_PROBE}));
    EXPECT_TRUE(test::ReadStray(m_client).empty());
    // The gateway emptied the line by itself; no fixture runs in this test.
    EXPECT_EQ(m_gateway.Options().presence, Presence::Empty);
}

TEST_F(ServeTest, TakesTheDepartureOfThePresentUnit) {
    Start({.unit = 4, .leavesAfterReadBack = true});
    ASSERT_TRUE(test::WriteAll(m_client, Concat({WriteRequest(0x00), READ_REQUEST})));
    // Reading both replies in full first means that the departure is looked for only after the
    // read-back has gone out.
    ASSERT_EQ(test::ReadUpTo(m_client, 1 + PARAM_BLOCK_SIZE).size(), 1 + PARAM_BLOCK_SIZE);
    pollfd departure{m_gateway.DepartureFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&departure, 1, static_cast<int>(test::GENEROUS_WAIT.count())), 1);
    // Here the first call already names the unit that left, so it matches; the test above loses it
    // by asking for unit 5 first.
    EXPECT_TRUE(m_gateway.TakeDeparture(4));
}

}  // namespace
}  // namespace oskaren::tools
