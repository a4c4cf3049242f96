// Read, write, self-test and defaults: what reaches the gateway and what the window shows.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "link/param_block.h"
#include "platform/serial/sleep.h"
#include "res/texts.h"
#include "tests/support/expected_waits.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

using tools::RequestKind;

// Drives the window's read, write, self-test and defaults buttons against gateways served on
// virtual COM ports, then compares the bytes each gateway recorded with what the controls show.
// While a test runs, the platform's sleep function is replaced by one that logs every wait and
// then really sleeps, so a test can also tell whether an exchange ran at all. Connect serves a
// gateway as COM1 and opens the link. The tests then type, choose and click, and read the outcome
// from the status line, the fields, the recorded boxes and the gateway's request log.
class ExchangeHandlersTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The replacement captures this fixture, so it must not stay installed after the test.
        // SetSleepFunction returns the function it replaced, which TearDown needs.
        m_previousSleep = platform::SetSleepFunction([this](std::uint32_t ms) {
            m_waits.push_back(ms);
            // The gateway needs the time for real to answer within the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
    }
    void TearDown() override {
        // Put back before the base fixture goes down, since a later sleep would otherwise write
        // into the m_waits of a destroyed fixture.
        platform::SetSleepFunction(m_previousSleep);
        WindowTest::TearDown();
    }
    // Hands over the waits logged so far and leaves the log empty. Tests call it just before a
    // click to drop the waits of connecting, so that the next call returns only those of the
    // click.
    Waits TakeWaits() { return std::exchange(m_waits, {}); }

    // Connects the window to a gateway served as COM1.
    ServedGateway* Connect(tools::GatewayOptions options = {},
                           const std::optional<ParamBlock>& stored = std::nullopt) {
        ServedGateway* gateway = AddGateway(1, std::move(options), stored);
        if (gateway != nullptr) {
            // No port is chosen here: this relies on the list already standing at COM1.
            Click(res::IDC_CONNECT);
            // An ASSERT cannot be used in a function that returns a value, so a failed connect is
            // recorded and the test still gets its gateway. Only a gateway that could not be
            // served comes back as nullptr, which callers must check.
            EXPECT_EQ(Status(), res::kStatusConnectOk);
        }
        return gateway;
    }

private:
    Waits m_waits;
    platform::SleepFunction m_previousSleep;
};

// Gives each parameterised test its row's name in place of a number, so names must be unique
// within a suite.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Port A in dual filter mode, port B in single, with recognisable bytes everywhere.
ParamBlock MixedFilterBlock() {
    GatewaySettings settings;
    settings.direction = DIR_A_TO_B;
    // The closing 0 leaves port A's receive-all box clear, while the 1 that closes port B's record
    // ticks it. The two ports differ in every setting, so a swap between them would show.
    settings.portA = {12,
                      {0x03, 0x1C, {0x12, 0x34, 0x56, 0x78}, {0x0F, 0x0E, 0x0D, 0x0C}},
                      FRAME_EXTENDED,
                      FILTER_DUAL,
                      0};
    settings.portB = {16,
                      {0x00, 0x00, {0xAB, 0xCD, 0xEF, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF}},
                      FRAME_STANDARD,
                      FILTER_SINGLE,
                      1};
    return PackParamBlock(settings);
}

TEST_F(ExchangeHandlersTest, ReadShowsEachPortInTheFilterModeItReadAndOverwritesTyping) {
    ServedGateway* gateway = Connect({}, MixedFilterBlock());
    ASSERT_NE(gateway, nullptr);
    // Differs from the stored 03, so finding "03" after the read proves that the typed text was
    // replaced.
    Type(res::IDC_BTR0_A, "99");

    Click(res::IDC_READ);

    EXPECT_EQ(Status(), res::kStatusReadOk);
    const Bytes readRequest = {CMD_READ_PARAMS, 0x00, 0x00};
    // Comparing the whole list also checks that exactly one read request was sent.
    EXPECT_EQ(gateway->Requests(RequestKind::ReadParams), std::vector<Bytes>{readRequest});
    EXPECT_EQ(Text(res::IDC_BTR0_A), "03");
    EXPECT_EQ(Text(res::IDC_BTR1_A), "1C");
    EXPECT_EQ(List(res::IDC_BAUD_A)->currentIndex(), 12);
    EXPECT_EQ(List(res::IDC_BAUD_B)->currentIndex(), 16);
    EXPECT_EQ(List(res::IDC_DIRECTION)->currentIndex(), 1);
    EXPECT_EQ(List(res::IDC_FRAME_A)->currentIndex(), 1);
    EXPECT_EQ(List(res::IDC_FILTER_MODE_A)->currentIndex(), 1);
    EXPECT_EQ(List(res::IDC_FILTER_MODE_B)->currentIndex(), 0);
    EXPECT_FALSE(Check(res::IDC_NO_FILTER_A)->isChecked());
    EXPECT_TRUE(Check(res::IDC_NO_FILTER_B)->isChecked());
    // The serial-port list keeps the port in use.
    EXPECT_EQ(List(res::IDC_COM_PORT)->currentIndex(), 1);

    // Port A: its dual set, with the read texts; the single set hidden.
    for (int id : {res::IDC_CODE1_A, res::IDC_CODE2_A, res::IDC_MASK1_A, res::IDC_MASK2_A}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    for (int id : {res::IDC_CODE_A, res::IDC_MASK_A}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    EXPECT_EQ(Text(res::IDC_CODE1_A), "12 34");
    EXPECT_EQ(Text(res::IDC_CODE2_A), "56 78");
    EXPECT_EQ(Text(res::IDC_MASK1_A), "0F 0E");
    EXPECT_EQ(Text(res::IDC_MASK2_A), "0D 0C");
    // The hidden single field is filled too, with all four code bytes. Its text ends in a space,
    // which the two-byte dual texts do not have.
    EXPECT_EQ(Text(res::IDC_CODE_A), "12 34 56 78 ");

    // Port B: its single set; the dual set hidden.
    EXPECT_TRUE(Shown(res::IDC_CODE_B));
    EXPECT_TRUE(Shown(res::IDC_MASK_B));
    for (int id : {res::IDC_CODE1_B, res::IDC_CODE2_B, res::IDC_MASK1_B, res::IDC_MASK2_B}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    EXPECT_EQ(Text(res::IDC_CODE_B), "AB CD EF 01 ");
    EXPECT_EQ(Text(res::IDC_MASK_B), "FF FF FF FF ");
}

TEST_F(ExchangeHandlersTest, ReadShowsTheGatewaysVersions) {
    ServedGateway* gateway = Connect();
    ASSERT_NE(gateway, nullptr);
    const ParamBlock block = gateway->Gateway().Block();
    // Four hex digits and the terminating null.
    char expectedFw[5];
    char expectedHw[5];
    // The versions are the last four bytes of the 40-byte block, two for each. The padding to two
    // digits matters: bytes 01 and 20 must read "0120", not "120".
    std::snprintf(expectedFw, sizeof expectedFw, "%02X%02X", block[36], block[37]);
    std::snprintf(expectedHw, sizeof expectedHw, "%02X%02X", block[38], block[39]);

    Click(res::IDC_READ);

    ASSERT_EQ(Status(), res::kStatusReadOk);
    EXPECT_EQ(Text(res::IDC_FW_VERSION), expectedFw);
    EXPECT_EQ(Text(res::IDC_HW_VERSION), expectedHw);
    EXPECT_FALSE(Enabled(res::IDC_FW_VERSION));
}

struct FailedReadCase {
    const char* name;
    int port;  // 0: no link
    std::size_t readLength;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const FailedReadCase& row, std::ostream* os) {
    *os << row.name;
}

class FailedReadTest : public ExchangeHandlersTest,
                       public ::testing::WithParamInterface<FailedReadCase> {};

TEST_P(FailedReadTest, LeavesTheFormAndTheControls) {
    const FailedReadCase& row = GetParam();
    // A row with port 0 skips all of this, so its read is clicked with no link open.
    if (row.port != 0) {
        tools::GatewayOptions shortReply;
        shortReply.readLength = row.readLength;
        ASSERT_NE(AddGateway(row.port, shortReply), nullptr);
        Choose(res::IDC_COM_PORT, row.port);
        Click(res::IDC_CONNECT);
        ASSERT_EQ(Status(), res::kStatusConnectOk);
    }
    Type(res::IDC_CODE_A, "11 22");
    // Switches port B to its dual fields, so that the checks below can tell whether a failed read
    // switches them back.
    Choose(res::IDC_FILTER_MODE_B, 1);
    const ConfigForm before = m_dlg->m_form;
    TakeWaits();

    Click(res::IDC_READ);

    EXPECT_EQ(Status(), res::kStatusReadFailed);
    // The read ran with its fixed waits; nothing can arrive to settle on a closed link.
    EXPECT_EQ(TakeWaits(),
              row.port != 0 ? ExpectedWaits(false, {100}, {300}) : ClosedLinkWaits({100}, {300}));
    EXPECT_EQ(Text(res::IDC_CODE_A), "11 22");
    EXPECT_EQ(Text(res::IDC_BTR0_A), "00");
    EXPECT_TRUE(Shown(res::IDC_CODE1_B));
    EXPECT_FALSE(Shown(res::IDC_CODE_B));
    EXPECT_EQ(m_dlg->m_form.m_codeA, before.m_codeA);
    EXPECT_EQ(m_dlg->m_form.m_fwVersion, "");
}

// A block is 40 bytes, so 39 and 41 lie just either side of it: a reply that is too long fails
// just as a short one does.
INSTANTIATE_TEST_SUITE_P(Replies, FailedReadTest,
                         ::testing::Values(FailedReadCase{"NoLink", 0, 0},
                                           FailedReadCase{"Bytes39", 2, 39},
                                           FailedReadCase{"NothingBack", 3, 0},
                                           FailedReadCase{"Bytes41", 4, 41}),
                         RowName<FailedReadCase>);

TEST_F(ExchangeHandlersTest, WriteOfTheInitialFormSendsTheInitialBlock) {
    ServedGateway* gateway = Connect();
    ASSERT_NE(gateway, nullptr);

    Click(res::IDC_WRITE);

    EXPECT_EQ(Status(), res::kStatusWriteOk);
    EXPECT_TRUE(m_boxes.empty());
    // After three leading bytes come two identical 14-byte port records, at index 3 and index 17.
    // Each opens with 0F, the list index 15 of 1000Kbps, followed by its timing bytes 00 14. The
    // version bytes at the end go out as zeros.
    const Bytes expected = {0xA0, 0x00, 0x00, 0x0F, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x0F, 0x00, 0x14,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(gateway->Requests(RequestKind::WriteParams), std::vector<Bytes>{expected});
}

TEST_F(ExchangeHandlersTest, WriteSendsWhatTheUserChoseAndTypedAndKeepsTheTexts) {
    ServedGateway* gateway = Connect();
    ASSERT_NE(gateway, nullptr);
    Choose(res::IDC_DIRECTION, 2);
    Choose(res::IDC_BAUD_B, 13);  // 666Kbps: 80 B6
    // Typed after the choice, because choosing an item rewrites both BTR texts. The write must
    // then carry 80 from the preset and B7 from the typing, with the baud index still 13.
    Type(res::IDC_BTR1_B, "b7");
    // Uneven spaces and one-digit groups are accepted: this reads as 12 04 00 00.
    Type(res::IDC_CODE_A, " 12  4 0 00 ");
    Choose(res::IDC_FRAME_B, 1);

    Click(res::IDC_WRITE);

    ASSERT_EQ(Status(), res::kStatusWriteOk);
    const std::vector<Bytes> writes = gateway->Requests(RequestKind::WriteParams);
    ASSERT_EQ(writes.size(), 1u);
    ParamBlock sent{};
    std::copy(writes[0].begin(), writes[0].end(), sent.begin());
    const GatewaySettings settings = UnpackParamBlock(sent);
    EXPECT_EQ(settings.direction, DIR_B_TO_A);
    EXPECT_EQ(settings.portB.baudIndex, 13);
    EXPECT_EQ(settings.portB.bytes.btr0, 0x80);
    EXPECT_EQ(settings.portB.bytes.btr1, 0xB7);
    EXPECT_EQ(settings.portB.frameFormat, FRAME_EXTENDED);
    EXPECT_EQ(settings.portA.bytes.code, (std::array<std::uint8_t, 4>{0x12, 0x04, 0x00, 0x00}));
    // The write parses the texts but does not tidy them in the window.
    EXPECT_EQ(Text(res::IDC_CODE_A), " 12  4 0 00 ");
    EXPECT_EQ(Text(res::IDC_BTR1_B), "b7");
}

TEST_F(ExchangeHandlersTest, WriteWithAMalformedByteShowsItsBoxAndSendsNothing) {
    ServedGateway* gateway = Connect();
    ASSERT_NE(gateway, nullptr);
    const std::size_t before = gateway->Exchanges().size();
    Type(res::IDC_BTR0_A, "G1");
    TakeWaits();

    Click(res::IDC_WRITE);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, std::string(res::kBoxBadInput) + "\nCAN Port A BTR0：«G1»");
    EXPECT_EQ(m_boxes[0].caption, QCoreApplication::applicationName().toStdString());
    EXPECT_EQ(Status(), res::kStatusWriteFailed);
    EXPECT_EQ(Text(res::IDC_BTR0_A), "G1");
    // No exchange ran: no wait for a reply, and nothing reached the gateway.
    EXPECT_TRUE(TakeWaits().empty());
    // The gateway runs on its own thread, so it gets time to record anything sent before the count
    // is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * tools::PARTIAL_REQUEST_TIMEOUT_MS));
    EXPECT_EQ(gateway->Exchanges().size(), before);
}

// A text that does not spell its field, a byte that is no hex byte and a list the read left with
// nothing selected: one box each, naming the field as the window labels it, and nothing is sent.
TEST_F(ExchangeHandlersTest, WriteRefusesShortTextsAndListsWithNoSelectionByName) {
    ParamBlock stored = MixedFilterBlock();
    // The filter mode list has items 0 and 1 and the baud list ends at 16, so 5 and 200 match no
    // item and leave both lists without a selection.
    stored[PORT_B_OFFSET + RECORD_FILTER_MODE] = 5;
    stored[PORT_A_OFFSET + RECORD_BAUD_INDEX] = 200;
    ServedGateway* gateway = Connect({}, stored);
    ASSERT_NE(gateway, nullptr);
    Click(res::IDC_READ);
    ASSERT_EQ(Status(), res::kStatusReadOk);
    EXPECT_EQ(List(res::IDC_BAUD_A)->currentIndex(), -1);
    Type(res::IDC_CODE2_A, "AA");
    Type(res::IDC_BTR1_B, "1C5");
    // Port B's mode is neither item, and any mode other than 0 makes a write use the dual texts,
    // so this field is checked.
    Type(res::IDC_MASK1_B, "FF G");
    const std::size_t before = gateway->Exchanges().size();

    Click(res::IDC_WRITE);

    const std::string bad = res::kBoxBadInput;
    std::vector<std::string> texts;
    for (const auto& box : m_boxes) {
        texts.push_back(box.text);
    }
    // One click reports every fault, ordered by kind and not by when it was typed: BTR bytes, then
    // filter texts, then lists, with port A before port B among the last two.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         bad + "\nCAN Port B BTR1：«1C5»",
                         bad + "\nCAN Port A 过滤验收码 2：«AA»",
                         bad + "\nCAN Port B 过滤屏蔽码 1：«FF G»的第 2 组不是十六进制字节。",
                         bad + "\nCAN Port A CAN总线波特率：未选择任何一项。",
                         bad + "\nCAN Port B 接收过滤模式：未选择任何一项。",
                     }));
    EXPECT_EQ(Status(), res::kStatusWriteFailed);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * tools::PARTIAL_REQUEST_TIMEOUT_MS));
    EXPECT_EQ(gateway->Exchanges().size(), before);
}

TEST_F(ExchangeHandlersTest, UnacknowledgedWriteReportsFailure) {
    tools::GatewayOptions wrongAck;
    wrongAck.ackReply = {tools::WRONG_ACK};
    // Connect is not used here because it expects the connection to succeed, and this
    // acknowledgement makes it fail.
    ServedGateway* gateway = AddGateway(1, wrongAck);
    ASSERT_NE(gateway, nullptr);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectFailed);

    Click(res::IDC_WRITE);

    EXPECT_EQ(Status(), res::kStatusWriteFailed);
}

struct SelfTestLineCase {
    const char* name;
    Bytes reply;
    const char* line;
};
void PrintTo(const SelfTestLineCase& row, std::ostream* os) {
    *os << row.name;
}

class SelfTestLineTest : public ExchangeHandlersTest,
                         public ::testing::WithParamInterface<SelfTestLineCase> {};

TEST_P(SelfTestLineTest, NamesEachChannelAndLeavesTheStatusLine) {
    const SelfTestLineCase& row = GetParam();
    tools::GatewayOptions options;
    options.selfTestReply = row.reply;
    ASSERT_NE(Connect(options), nullptr);
    TakeWaits();

    Click(res::IDC_SELF_TEST);

    EXPECT_EQ(Text(res::IDC_SELF_TEST_RESULT), row.line);
    EXPECT_EQ(Status(), res::kStatusConnectOk);
    // Only a reply of exactly the expected size counts as one, so the one-byte and three-byte rows
    // wait as if nothing had come.
    const bool replied = row.reply.size() == SELF_TEST_REPLY_SIZE;
    EXPECT_EQ(TakeWaits(), ExpectedWaits(replied, {500}));
}

// The first byte speaks for channel A and the second for channel B, where AA means working and 00
// faulty. The mixed rows would expose swapped channels.
INSTANTIATE_TEST_SUITE_P(
    Replies, SelfTestLineTest,
    ::testing::Values(SelfTestLineCase{"AA_AA", {0xAA, 0xAA}, "通道A正常，通道B正常"},
                      SelfTestLineCase{"AA_00", {0xAA, 0x00}, "通道A正常，通道B故障"},
                      SelfTestLineCase{"00_AA", {0x00, 0xAA}, "通道A故障，通道B正常"},
                      SelfTestLineCase{"00_00", {0x00, 0x00}, "通道A故障，通道B故障"},
                      SelfTestLineCase{"OneByte", {0xAA}, "状态未返回"},
                      SelfTestLineCase{"ThreeBytes", {0xAA, 0xAA, 0xAA}, "状态未返回"}),
    RowName<SelfTestLineCase>);

TEST_F(ExchangeHandlersTest, DefaultsResetTheFormButNotTheLinkOrTheStatusLine) {
    // COM3 is used because defaults put the list back to COM1: on COM1, the list and the link
    // could not be told apart.
    ServedGateway* com3 = AddGateway(3);
    ASSERT_NE(com3, nullptr);
    Choose(res::IDC_COM_PORT, 3);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectOk);
    Choose(res::IDC_DIRECTION, 1);
    Choose(res::IDC_FILTER_MODE_A, 1);
    Choose(res::IDC_FILTER_MODE_B, 1);
    Type(res::IDC_BTR0_B, "7");

    Click(res::IDC_DEFAULTS);

    EXPECT_EQ(List(res::IDC_COM_PORT)->currentIndex(), 1);
    EXPECT_EQ(List(res::IDC_DIRECTION)->currentIndex(), 0);
    EXPECT_EQ(List(res::IDC_FILTER_MODE_A)->currentIndex(), 0);
    EXPECT_EQ(List(res::IDC_FILTER_MODE_B)->currentIndex(), 0);
    EXPECT_EQ(Text(res::IDC_BTR0_B), "00");
    for (int id : {res::IDC_CODE_A, res::IDC_MASK_A, res::IDC_CODE_B, res::IDC_MASK_B}) {
        EXPECT_TRUE(Shown(id)) << id;
    }
    for (int id : {res::IDC_CODE1_A, res::IDC_CODE2_A, res::IDC_CODE1_B, res::IDC_CODE2_B}) {
        EXPECT_FALSE(Shown(id)) << id;
        EXPECT_EQ(Text(id), "00 00") << id;
    }
    EXPECT_EQ(Status(), res::kStatusConnectOk);
    EXPECT_FALSE(Enabled(res::IDC_CONNECT));
    // The link is still on COM3, whatever the list shows now.
    Click(res::IDC_SELF_TEST);
    // The request arriving at this gateway shows that the self-test follows the open link and not
    // the list.
    EXPECT_EQ(com3->Requests(RequestKind::SelfTest).size(), 1u);
}

}  // namespace
}  // namespace oskaren::test
