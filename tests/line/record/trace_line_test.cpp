// What a trace line says for each way an exchange can end, with the word the port's job gives
// the exchange.

#include "line/record/trace.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace oskaren::line {
namespace {

using nlohmann::json;

// The reason is a JSON value rather than a text so that a row can expect null, as an exchange with
// nothing to report gives.
struct LineCase {
    const char* name;
    ExchangeRecord record;
    bool verifying;  // the read checks a write
    const char* verdict;
    json reason;
    const char* reply;
};

class TraceLineTest : public ::testing::TestWithParam<LineCase> {};

// The reason word is worked out first by ExchangeReason, from the record and the verifying flag,
// and then handed to TraceLine, which puts it in the line.
TEST_P(TraceLineTest, NamesTheVerdictAsThePortsResultDoes) {
    const LineCase& row = GetParam();
    NamedPort port;
    port.name = "COM3";
    port.device = "/dev/ttyUSB0";
    const json line = json::parse(
        TraceLine(port, row.record, ExchangeReason(row.record, row.verifying), {}, 12.5));
    EXPECT_EQ(line["verdict"], row.verdict);
    EXPECT_EQ(line["reason"], row.reason);
    EXPECT_EQ(line["reply"], row.reply);
    EXPECT_EQ(line["port"], "COM3");
    EXPECT_EQ(line["device"], "/dev/ttyUSB0");
    EXPECT_EQ(line["sinceStartMs"], 12.5);
    // No row sets a time, so the record keeps the clock's zero, which prints as the start of 1970.
    EXPECT_EQ(line["time"], "1970-01-01T00:00:00.000Z");
    // The wait and the discarded bytes belong to failed exchanges; after a good one both keys are
    // still there, but null.
    if (row.record.succeeded) {
        EXPECT_EQ(line["settleMs"], nullptr);
        EXPECT_EQ(line["discarded"], nullptr);
    } else {
        EXPECT_EQ(line["settleMs"], row.record.settleMs);
        // Two digits for each byte, so 0x0F keeps its leading zero.
        EXPECT_EQ(line["discarded"], "AA 0F");
    }
}

// Only a failed record gets a settle time and discarded bytes, the same ones in each row, which
// the test then looks for.
ExchangeRecord Record(ExchangeKind kind, bool succeeded, std::vector<std::uint8_t> taken,
                      ReplyFault fault) {
    ExchangeRecord record;
    record.kind = kind;
    record.succeeded = succeeded;
    record.taken = std::move(taken);
    record.fault = fault;
    if (!succeeded) {
        record.settleMs = 1096;
        record.discarded = {0xAA, 0x0F};
    }
    return record;
}

// The reply word follows the fault alone, but the reason also needs the kind and the flag: NoReply
// is "no-answer" for a probe or a write and "verify-read-failed" for a read that checks a write. A
// self-test can be "ok" and still carry a reason, because the exchange went through and the status
// it brought reports the channel fault.
INSTANTIATE_TEST_SUITE_P(
    Ends, TraceLineTest,
    ::testing::Values(
        LineCase{"ProbeAnswered", Record(ExchangeKind::Probe, true, {0xAA}, ReplyFault::None),
                 false, "ok", nullptr, "whole"},
        LineCase{"ProbeSilent", Record(ExchangeKind::Probe, false, {}, ReplyFault::NoReply), false,
                 "failed", "no-answer", "none"},
        LineCase{"SelfTestChannelFault",
                 Record(ExchangeKind::SelfTest, true, {0xAA, 0x00}, ReplyFault::None), false, "ok",
                 "channel-fault", "whole"},
        LineCase{"SelfTestOneByte",
                 Record(ExchangeKind::SelfTest, false, {0xAA}, ReplyFault::ShortReply), false,
                 "failed", "no-status", "short"},
        LineCase{"ReadLong",
                 Record(ExchangeKind::ReadParams, false, std::vector<std::uint8_t>(40, 0x11),
                        ReplyFault::LongReply),
                 false, "failed", "read-failed", "long"},
        LineCase{"ReadBackSilent", Record(ExchangeKind::ReadParams, false, {}, ReplyFault::NoReply),
                 true, "failed", "verify-read-failed", "none"},
        LineCase{"WriteSilent", Record(ExchangeKind::WriteParams, false, {}, ReplyFault::NoReply),
                 false, "failed", "no-answer", "none"},
        LineCase{"WriteWrongAck",
                 Record(ExchangeKind::WriteParams, false, {0x55}, ReplyFault::WrongValue), false,
                 "failed", "write-refused", "wrong-value"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::line
