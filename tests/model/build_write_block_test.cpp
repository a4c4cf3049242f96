#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/exchanges.h"
#include "model/hex_text.h"
#include "tests/model/recording_hooks.h"

namespace oskaren {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

ParamBlock BlockOf(std::initializer_list<std::uint8_t> head) {
    ParamBlock block{};
    std::copy(head.begin(), head.end(), block.begin());
    return block;
}

// The block of the form's initial state (and of its defaults).
const ParamBlock kInitialBlock = BlockOf(
    {0xA0, 0x00, 0x00, 0x0F, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
     0x01, 0x0F, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});

void FillByteArea(ConfigForm& form, std::uint8_t value) {
    for (PortBytes* p : {&form.m_portBytesA, &form.m_portBytesB}) {
        p->btr0 = p->btr1 = value;
        p->code.fill(value);
        p->mask.fill(value);
    }
}

TEST(BuildWriteBlock, InitialFormGivesTheKnownBlockSilently) {
    ConfigForm form;
    RecordingHooks hooks;
    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_EQ(write.messages, 0);
    EXPECT_EQ(hooks.formatErrors, 0);
    EXPECT_EQ(hooks.pulls, 3);  // one per conversion step
    ASSERT_TRUE(write.block.has_value());
    EXPECT_EQ(*write.block, kInitialBlock);
}

TEST(BuildWriteBlock, DualFilterCodesBeforeAndAfterDefaults) {
    ConfigForm form;
    form.m_filterModeA = form.m_filterModeB = FILTER_DUAL;
    RecordingHooks hooks;
    ASSERT_TRUE(BuildWriteBlock(form, hooks).block.has_value());
    for (const PortBytes& p : {form.m_portBytesA, form.m_portBytesB}) {
        EXPECT_EQ(p.code, (std::array<std::uint8_t, 4>{0x00, 0x01, 0x00, 0x01}));
        EXPECT_EQ(p.mask, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    }

    form.SetDefaults();
    EXPECT_EQ(form.m_filterModeA, FILTER_SINGLE);
    EXPECT_EQ(form.m_filterModeB, FILTER_SINGLE);
    form.m_filterModeA = form.m_filterModeB = FILTER_DUAL;
    const WriteBlock write = BuildWriteBlock(form, hooks);
    ASSERT_TRUE(write.block.has_value());
    for (const std::size_t record : {PORT_A_OFFSET, PORT_B_OFFSET}) {
        const std::vector<std::uint8_t> code(write.block->begin() + record + 5,
                                             write.block->begin() + record + 9);
        EXPECT_EQ(code, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
    }
    EXPECT_EQ(hooks.formatErrors, 0);
}

TEST(BuildWriteBlock, AnyFilterModeButZeroReadsTheDualTexts) {
    for (const int mode : {1, 2, 5, 255}) {
        SCOPED_TRACE(mode);
        ConfigForm form;
        form.m_filterModeA = mode;
        form.m_code1A = "11 22";
        form.m_code2A = "33 44";
        RecordingHooks hooks;
        const WriteBlock write = BuildWriteBlock(form, hooks);
        ASSERT_TRUE(write.block.has_value());
        EXPECT_EQ(form.m_portBytesA.code, (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
        // The mode goes out as its low byte.
        EXPECT_EQ((*write.block)[PORT_A_OFFSET + 4], static_cast<std::uint8_t>(mode & 0xFF));
    }
}

ParamBlock ReadBlockWithCodeA12345678() {
    ConfigForm source;
    source.m_portBytesA.code = {0x12, 0x34, 0x56, 0x78};
    return PackParamBlock(source.ToSettings());
}

// A text short of its field's groups once sent the bytes of the last write for the rest, bytes
// the user never saw; it is refused as a whole now.
TEST(BuildWriteBlock, AShortTextIsRefusedNotFilledFromTheLastWrite) {
    ConfigForm form;
    form.m_codeA = "11 22 33 44";
    RecordingHooks hooks;
    ASSERT_TRUE(BuildWriteBlock(form, hooks).block.has_value());
    form.FillFromBlock(ReadBlockWithCodeA12345678());
    EXPECT_EQ(form.m_codeA, "12 34 56 78 ");
    form.m_codeA = "AA";
    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_FALSE(write.block.has_value());
    EXPECT_EQ(write.messages, 1);
    EXPECT_EQ(hooks.fields, std::vector<FormText>{&ConfigForm::m_codeA});
    EXPECT_EQ(form.m_portBytesA.code, (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
}

TEST(BuildWriteBlock, ATypoInBtr0IsNeverSentAsZero) {
    ConfigForm form;
    form.m_btr0A = "G1";
    RecordingHooks hooks;
    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_EQ(hooks.formatErrors, 1);
    EXPECT_EQ(write.messages, 1);
    EXPECT_FALSE(write.block.has_value());
    EXPECT_EQ(hooks.pulls, 3);  // the conversion still ran to its end
    EXPECT_EQ(form.m_portBytesA, PortBytes{});
    EXPECT_EQ(form.m_portBytesB, PortBytes{});
}

TEST(BuildWriteBlock, MalformedBytesRefuseTheWriteAfterEveryMessage) {
    ConfigForm form;
    // An earlier write leaves its bytes in the byte area.
    form.m_btr0A = "03";
    form.m_btr1A = "1C";
    form.m_codeB = "01 02 03 04";
    form.m_maskA = "0F 0E 0D 0C";
    RecordingHooks hooks;
    ASSERT_TRUE(BuildWriteBlock(form, hooks).block.has_value());
    const PortBytes earlierA = form.m_portBytesA;
    const PortBytes earlierB = form.m_portBytesB;

    form.m_btr0A = "G1";
    form.m_btr1A = "14";
    form.m_codeB = "00 G0 00 01";
    form.m_maskA = "FF FF FF FF";
    // The first message comes before A BTR1 is converted, the second after it.
    std::vector<std::uint8_t> btr1AAtMessage;
    hooks.onFormatError = [&] { btr1AAtMessage.push_back(form.m_portBytesA.btr1); };

    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_EQ(write.messages, 2);
    EXPECT_FALSE(write.block.has_value());
    EXPECT_EQ(btr1AAtMessage, (std::vector<std::uint8_t>{0x1C, 0x14}));
    EXPECT_EQ(form.m_portBytesA, earlierA);
    EXPECT_EQ(form.m_portBytesB, earlierB);
    EXPECT_EQ(form.m_btr0A, "G1");  // texts stay as typed

    // Once corrected, the write goes out with what the texts show.
    hooks.onFormatError = nullptr;
    form.m_btr0A = "00";
    form.m_codeB = "AA 0 3 04";
    const WriteBlock retry = BuildWriteBlock(form, hooks);
    ASSERT_TRUE(retry.block.has_value());
    EXPECT_EQ(form.m_portBytesB.code, (std::array<std::uint8_t, 4>{0xAA, 0x00, 0x03, 0x04}));
    EXPECT_EQ(form.m_portBytesA.btr0, 0x00);
    EXPECT_EQ(form.m_portBytesA.btr1, 0x14);
}

TEST(BuildWriteBlock, EachStepConvertsWhatItsOwnPullBrings) {
    ConfigForm form;
    RecordingHooks hooks;
    // The user's typing, as the pulls of the three steps find it.
    hooks.onPull = [&] {
        if (hooks.pulls == 1) {
            form.m_btr0A = "31";
        } else if (hooks.pulls == 2) {
            form.m_btr0A = "99";  // too late: the BTR step is over
            form.m_codeA = "AB 00 00 01";
        } else {
            form.m_maskA = "CD FF FF FF";
        }
    };
    const WriteBlock write = BuildWriteBlock(form, hooks);
    ASSERT_TRUE(write.block.has_value());
    EXPECT_EQ(hooks.pulls, 3);
    EXPECT_EQ(form.m_portBytesA.btr0, 0x31);
    EXPECT_EQ(form.m_portBytesA.code[0], 0xAB);
    EXPECT_EQ(form.m_portBytesA.mask[0], 0xCD);
}

// The twenty destination bytes in the order their messages must come.
std::vector<std::uint8_t> InConversionOrder(const ConfigForm& form) {
    const PortBytes& a = form.m_portBytesA;
    const PortBytes& b = form.m_portBytesB;
    std::vector<std::uint8_t> bytes{a.btr0, a.btr1, b.btr0, b.btr1};
    for (const auto* field : {&a.code, &b.code, &a.mask, &b.mask}) {
        bytes.insert(bytes.end(), field->begin(), field->end());
    }
    return bytes;
}

TEST(BuildWriteBlock, MessagesFollowConversionOrderAcrossAllTexts) {
    const struct { int modeA, modeB; } modes[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "filter modes " << m.modeA << ", " << m.modeB);
        ConfigForm form;
        form.m_filterModeA = m.modeA;
        form.m_filterModeB = m.modeB;
        for (std::string* btr : {&form.m_btr0A, &form.m_btr1A, &form.m_btr0B, &form.m_btr1B}) {
            *btr = "GG";
        }
        // Every byte of the texts read is malformed; the texts of the other mode are valid and
        // would show up as 0x11 if they were read.
        const auto setPort = [](int mode, std::string& single, std::string& dual1,
                                std::string& dual2) {
            single = mode == 0 ? "GG GG GG GG" : "11 11 11 11";
            dual1 = dual2 = mode == 0 ? "11 11" : "GG GG";
        };
        setPort(m.modeA, form.m_codeA, form.m_code1A, form.m_code2A);
        setPort(m.modeB, form.m_codeB, form.m_code1B, form.m_code2B);
        setPort(m.modeA, form.m_maskA, form.m_mask1A, form.m_mask2A);
        setPort(m.modeB, form.m_maskB, form.m_mask1B, form.m_mask2B);
        FillByteArea(form, kUntouched);

        // At the k-th message exactly the k-1 bytes before it in conversion order are converted.
        RecordingHooks hooks;
        std::vector<std::vector<std::uint8_t>> seen;
        hooks.onFormatError = [&] { seen.push_back(InConversionOrder(form)); };
        const WriteBlock write = BuildWriteBlock(form, hooks);

        ASSERT_EQ(seen.size(), 20u);
        for (std::size_t k = 0; k < seen.size(); ++k) {
            std::vector<std::uint8_t> expected(20, kUntouched);
            std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(k), 0x00);
            EXPECT_EQ(seen[k], expected) << "message " << k + 1;
        }
        EXPECT_EQ(write.messages, 20);
        EXPECT_FALSE(write.block.has_value());
        EXPECT_EQ(InConversionOrder(form), std::vector<std::uint8_t>(20, kUntouched));
    }
}

// Each text of the wrong shape gets one message at its place in the conversion order, and a
// text of the right shape one per malformed byte; then the write is refused.
TEST(BuildWriteBlock, WrongShapesAndBadBytesInConversionOrder) {
    ConfigForm form;
    form.m_filterModeB = FILTER_DUAL;
    form.m_btr1A = "1C5";
    form.m_btr0B = "G1";
    form.m_codeA = "";
    form.m_code2B = "12 34 56";
    form.m_maskA = "FF FF FF";
    form.m_mask1B = "G G";
    FillByteArea(form, kUntouched);
    RecordingHooks hooks;
    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_FALSE(write.block.has_value());
    EXPECT_EQ(write.messages, 7);
    EXPECT_EQ(hooks.fields, (std::vector<FormText>{&ConfigForm::m_btr1A, &ConfigForm::m_btr0B,
                                                   &ConfigForm::m_codeA, &ConfigForm::m_code2B,
                                                   &ConfigForm::m_maskA, &ConfigForm::m_mask1B,
                                                   &ConfigForm::m_mask1B}));
    EXPECT_EQ(InConversionOrder(form), std::vector<std::uint8_t>(20, kUntouched));
}

// A list with no selection would send 0xFF for a field the window never showed: each such
// list of the block gets its message, after those of the texts, and nothing is sent.
TEST(BuildWriteBlock, ListsWithNoSelectionRefuseTheWrite) {
    ConfigForm form;
    form.m_filterModeB = -1;
    form.m_baudIndexA = -1;
    form.m_direction = -1;
    form.m_comPortIndex = -1;  // not in the block
    form.m_btr0A = "G1";
    std::vector<std::size_t> listsAtMessage;
    RecordingHooks hooks;
    hooks.onFormatError = [&] { listsAtMessage.push_back(hooks.lists.size()); };
    const WriteBlock write = BuildWriteBlock(form, hooks);
    EXPECT_FALSE(write.block.has_value());
    EXPECT_EQ(write.messages, 4);
    EXPECT_EQ(listsAtMessage, std::vector<std::size_t>{0});
    EXPECT_EQ(hooks.lists,
              (std::vector<FormIndex>{&ConfigForm::m_direction, &ConfigForm::m_baudIndexA,
                                      &ConfigForm::m_filterModeB}));
    EXPECT_EQ(form.m_portBytesA, PortBytes{});

    // The blank first baud item is a selection like any other.
    ConfigForm blank;
    blank.m_baudIndexA = blank.m_baudIndexB = 0;
    RecordingHooks blankHooks;
    const WriteBlock sent = BuildWriteBlock(blank, blankHooks);
    ASSERT_TRUE(sent.block.has_value());
    EXPECT_TRUE(blankHooks.lists.empty());
    EXPECT_EQ((*sent.block)[PORT_A_OFFSET], 0x00);
    EXPECT_EQ((*sent.block)[PORT_B_OFFSET], 0x00);
}

TEST(BuildWriteBlock, FilledTextsConvertBackIntoTheBytesRead) {
    ParamBlock example{};
    const std::uint8_t head[] = {0x01, 0x0C, 0x03, 0x1C, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78,
                                 0x0F, 0x0E, 0x0D, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                                 0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    std::copy(std::begin(head), std::end(head), example.begin() + 2);
    ParamBlock ascending{};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        ascending[i] = static_cast<std::uint8_t>(i * 7 + 0xA0);
    }
    ParamBlock allOnes;
    allOnes.fill(0xFF);

    for (const ParamBlock& read : {example, ascending, allOnes, ParamBlock{}}) {
        const GatewaySettings expected = UnpackParamBlock(read);
        for (const int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "filter mode " << mode);
            ConfigForm form;
            FillByteArea(form, kUntouched);
            form.FillFromBlock(read);
            form.m_filterModeA = form.m_filterModeB = mode;
            RecordingHooks hooks;
            const WriteBlock write = BuildWriteBlock(form, hooks);
            ASSERT_TRUE(write.block.has_value());
            EXPECT_EQ(hooks.formatErrors, 0);
            EXPECT_EQ(form.m_portBytesA, expected.portA.bytes);
            EXPECT_EQ(form.m_portBytesB, expected.portB.bytes);
        }
    }
}

}  // namespace
}  // namespace oskaren
