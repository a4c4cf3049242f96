// oskarenctl --trace against real virtual gateways: the trace carries exactly what went over
// the line, as the gateway logged it, and what the link threw away.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "line/settings/settings_file.h"
#include "link/protocol.h"
#include "tests/support/edited_settings.h"
#include "tests/support/expected_waits.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

using nlohmann::json;
using test::CtlRun;
using test::CtlTest;

// The trace's exchange lines, without its run-start line.
std::vector<json> JsonLines(const std::string& text) {
    return test::PortLinesOf(text);
}

// What the gateway's log line "write     A0 00 ... (40 bytes) -> AA" says: kind, request, reply.
struct Logged {
    // The first word of the log line, compared with the trace's "exchange". A line that matched
    // can't leave it empty, since the pattern wants at least one character here.
    std::string kind;
    std::string request;
    std::string reply;
};
// Splits one log line into its parts. A line of another shape gives three empty strings instead of
// an error, so the caller's comparison of the kind fails and shows the line through SCOPED_TRACE.
Logged Parse(const std::string& line) {
    // The byte counts are matched but not captured, so "write     A0 00 (2 bytes) -> AA" gives
    // "write", "A0 00" and "AA". Built once, as compiling a regex costs far more than matching one
    // short line.
    static const std::regex FORMAT(
        R"(^(\S+) +([0-9A-F ]*?)(?: \(\d+ bytes\))? -> (?:\(no reply\)|([0-9A-F ]*?)(?: \(\d+ bytes\))?)$)");
    std::smatch parts;
    if (!std::regex_match(line, parts, FORMAT)) {
        return {};
    }
    // For "(no reply)" the third group takes no part in the match and converts to an empty string,
    // which is also how the trace writes an empty "taken".
    return {parts[1], parts[2], parts[3]};
}

class TraceTest : public CtlTest {};

TEST_F(TraceTest, CarriesExactlyTheBytesTheGatewayLogged) {
    // A fatal assertion inside a helper returns only from the helper. This macro stops the test
    // too, before it runs against a gateway that never started.
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    test::WriteFile(File("edited.json"), FormatSettingsFile(test::EditedSettings(), false));

    const CtlRun run = Ctl({"--trace", File("trace.jsonl").string(), "write", "-i",
                            File("edited.json").string(), "COM11"});
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    const std::vector<json> trace = JsonLines(test::ReadFile(File("trace.jsonl")));
    const std::vector<std::string> logged = Exchanges(11);
    ASSERT_EQ(trace.size(), 3u) << "probe, write, read back";
    // Both records are compared index by index, so they must be equally long before the loop reads
    // them.
    ASSERT_EQ(logged.size(), trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(logged[i]);
        const Logged gateway = Parse(logged[i]);
        EXPECT_EQ(trace[i]["exchange"], gateway.kind);
        EXPECT_EQ(trace[i]["request"], gateway.request);
        EXPECT_EQ(trace[i]["taken"], gateway.reply);
        EXPECT_EQ(trace[i]["port"], "COM11");
        EXPECT_EQ(trace[i]["device"], Device(11));
        EXPECT_EQ(trace[i]["verdict"], "ok");
        // With no settle after the exchange the trace carries a null here, not 0. The late reply
        // below gives a number.
        EXPECT_EQ(trace[i]["settleMs"], nullptr);
        EXPECT_EQ(trace[i]["lateBytes"], 0);
        EXPECT_EQ(trace[i]["extraBytes"], 0);
    }
    // The indexes follow the order of a write run: 0 is the probe, 1 the write, 2 the read back.
    // Each has its own wait.
    EXPECT_EQ(trace[0]["waitMs"], 50);
    EXPECT_EQ(trace[1]["waitMs"], 200);
    EXPECT_EQ(trace[2]["waitMs"], 100);
    // Equal stamps are allowed, as two exchanges may fall on the same clock reading.
    EXPECT_LE(trace[0]["sinceStartMs"].get<double>(), trace[1]["sinceStartMs"].get<double>());
    EXPECT_TRUE(trace[0]["time"].get<std::string>().ends_with("Z"));
}

TEST_F(TraceTest, ALateReplyShowsAsDiscardedAfterTheSettle) {
    // 300 ms after the take: past the probe's wait, well inside the settle.
    ASSERT_NO_FATAL_FAILURE(StartGateway(11, {"--delay", std::to_string(PROBE_WAIT_MS + 300)}));

    // "-" sends the trace to standard error, where it is mixed with the command's own messages.
    const CtlRun run = Ctl({"--trace", "-", "probe", "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_GATEWAY_FAILED);
    std::vector<json> trace;
    for (const json& line : JsonLines(run.err)) {
        // Whatever on standard error isn't a trace object is passed over, so only exchanges are
        // counted.
        if (line.is_object()) {
            trace.push_back(line);
        }
    }
    ASSERT_EQ(trace.size(), 1u) << run.err;
    EXPECT_EQ(trace[0]["exchange"], "probe");
    EXPECT_EQ(trace[0]["taken"], "");
    EXPECT_EQ(trace[0]["verdict"], "failed");
    EXPECT_EQ(trace[0]["reason"], "no-answer");
    EXPECT_EQ(trace[0]["reply"], "none");
    EXPECT_EQ(trace[0]["settleMs"], test::SETTLE_AFTER_TAKE_MS - test::LOOK_BEHIND_TAKE_MS);
    // The late byte appears once in the trace: "taken" is empty because nothing came in time, and
    // the AA is accounted for here.
    EXPECT_EQ(trace[0]["discarded"], "AA");
}

// The exchange that failed a port gives, in the trace, the word --json gives the port.
TEST_F(TraceTest, TheFailingExchangeGivesThePortsReason) {
    struct Row {
        // Options for the row's gateway, which choose how it misbehaves and at which kind of
        // request.
        std::vector<std::string> faults;
        std::vector<std::string> command;
        // Expected twice: as the port's reason in the --json document and as the reason on the
        // trace's last line.
        const char* reason;
    };
    test::WriteFile(File("edited.json"), FormatSettingsFile(test::EditedSettings(), false));
    const std::string file = File("edited.json").string();
    const std::vector<Row> rows{
        {{"--silent", "--faults-on", "probe"}, {"probe"}, "no-answer"},
        {{"--silent", "--faults-on", "write"}, {"write", "-i", file}, "no-answer"},
        {{"--wrong-ack", "--faults-on", "write"}, {"write", "-i", file}, "write-refused"},
        {{"--silent", "--faults-on", "read"}, {"write", "-i", file}, "verify-read-failed"},
        {{"--silent", "--faults-on", "read"}, {"read"}, "read-failed"},
        {{"--self-test", "AA"}, {"self-test"}, "no-status"},
        {{"--self-test", "AA,55"}, {"self-test"}, "channel-fault"},
    };
    // Each row gets its own port and trace file, 11 to 17 for the seven rows, so no row meets
    // another's faults or reads another's trace.
    int number = 11;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        ASSERT_NO_FATAL_FAILURE(StartGateway(number, row.faults));
        const std::filesystem::path trace = File("trace-" + std::to_string(number) + ".jsonl");
        std::vector<std::string> args{"--json", "--trace", trace.string()};
        args.insert(args.end(), row.command.begin(), row.command.end());
        // The number moves on only here, after the gateway, the trace file and the port argument
        // have all used it.
        args.push_back(Com(number++));
        const CtlRun run = Ctl(args);
        const json document = run.Json();
        ASSERT_TRUE(document.is_object()) << run.out << run.err;
        EXPECT_EQ(document["ports"][0]["reason"], row.reason);
        const std::vector<json> lines = JsonLines(test::ReadFile(trace));
        ASSERT_FALSE(lines.empty());
        // The failing exchange is the last one traced for the port. In the "verify-read-failed"
        // row a probe and a write come before it.
        EXPECT_EQ(lines.back()["reason"], row.reason) << lines.back();
    }
}

TEST_F(TraceTest, ASixteenPortRunTracesEveryPort) {
    constexpr int FIRST = 21;
    constexpr int COUNT = 16;
    std::vector<std::string> args{"--trace", File("trace.jsonl").string(), "self-test"};
    for (int number = FIRST; number < FIRST + COUNT; ++number) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
        args.push_back(Com(number));
    }

    const CtlRun run = Ctl(args);
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    // Lines of different ports may come in any order, so they are sorted by port first. Within one
    // port the order of the file is kept and checked.
    std::map<std::string, std::vector<std::string>> exchangesOf;
    for (const json& line : JsonLines(test::ReadFile(File("trace.jsonl")))) {
        ASSERT_TRUE(line.is_object()) << "each line whole, though sixteen threads write them";
        exchangesOf[line["port"]].push_back(line["exchange"]);
    }
    // Counted before the loop below, because operator[] adds an empty entry for a port that isn't
    // there.
    ASSERT_EQ(exchangesOf.size(), static_cast<std::size_t>(COUNT));
    for (int number = FIRST; number < FIRST + COUNT; ++number) {
        EXPECT_EQ(exchangesOf[Com(number)], (std::vector<std::string>{"probe", "self-test"}))
            << Com(number);
    }
}

TEST_F(TraceTest, AnUnwritableTraceIsFoundBeforeAnyPortIsTouched) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    std::filesystem::create_directory(File("a-folder"));
    // The link points at a file that doesn't exist. Opening the trace through the link would
    // create that file, so its absence at the end shows the link wasn't followed.
    std::filesystem::create_symlink(File("victim"), File("planted-link"));
    for (const std::filesystem::path& trace :
         {File("no-such-folder") / "trace.jsonl", File("a-folder"), File("planted-link")}) {
        SCOPED_TRACE(trace);
        const CtlRun run = Ctl({"--trace", trace.string(), "probe", "COM11"});
        EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED);
        EXPECT_NE(run.err.find("cannot open the trace " + trace.string() + ": "), std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(File("victim")));
    // One gateway serves all three runs, so an empty log shows that none of them got as far as an
    // exchange.
    EXPECT_TRUE(Exchanges(11).empty());
}

TEST_F(TraceTest, WithoutTraceNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const CtlRun run = Ctl({"probe", "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK);
    // Standard error must be wholly empty, not merely free of trace lines.
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace oskaren::ctl
