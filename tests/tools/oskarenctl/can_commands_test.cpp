// The real oskarenctl's CAN calculators, btr and filter, which need no gateway: their answers as
// text and as JSON, the round trip from make to explain, and the arguments they refuse.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"

namespace oskaren::ctl {
namespace {

using nlohmann::json;
using test::CtlRun;
using test::RunCtl;

// Runs the real command line tool as a child of each test and checks what its bit-timing and
// acceptance-filter calculators answer. Ctl starts the tool with the test's own temporary folder.
// Document and Lines build on it for answers that must succeed, the first adding --json and
// parsing the output, the second splitting the text into lines. Refusals go through Ctl directly,
// because there the exit code and the error text are the result. Tests that need a settings file
// let the tool write its defaults, edit that JSON and pass the path back.
class CanCommandsTest : public ::testing::Test {
protected:
    CtlRun Ctl(const std::vector<std::string>& args) const { return RunCtl(args, m_dir.Path()); }
    // The option is added to a copy, so one argument list can serve both the JSON and the text
    // form.
    json Document(const std::vector<std::string>& args) const {
        std::vector<std::string> withJson = args;
        withJson.push_back("--json");
        const CtlRun run = Ctl(withJson);
        // EXPECT rather than ASSERT, because gtest's fatal checks return void and cannot stand in
        // a function that returns a value. A failed run is therefore still parsed below, and the
        // tool's output is put in the message to show why.
        EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.out << run.err;
        const json document = run.Json();
        EXPECT_TRUE(document.is_object()) << run.out;
        return document;
    }
    // The lines of the text answer.
    std::vector<std::string> Lines(const std::vector<std::string>& args) const {
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
        std::vector<std::string> lines;
        std::istringstream text(run.out);
        // getline yields no extra element for the newline that ends the last line, but keeps a
        // blank line inside the answer as an empty string, so indexes match the printed lines.
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // gtest builds a new fixture for each test, so files written here are not shared between
    // tests.
    test::TempDir m_dir;
};

// Expected pairs can be checked by hand: the quantum rate is 8 MHz divided by the prescaler, and a
// bit lasts 1 + TSEG1 + TSEG2 quanta. For 125k with SJW 2, BTR0 43 holds SJW 2 and prescaler 4,
// BTR1 1C holds TSEG1 13 and TSEG2 2, so 8 MHz / 4 / 16 = 125 kbit/s. BF FF gives prescaler 64 and
// 25 quanta: 8 MHz / 64 / 25 = 5 kbit/s.
TEST_F(CanCommandsTest, BtrListsTheBestPairFirst) {
    const struct {
        std::vector<std::string> args;
        const char* btr0;
        const char* btr1;
    } cases[] = {
        {{"btr", "83.333k"}, "05", "1C"},
        {{"btr", "500000"}, "00", "1C"},
        {{"btr", "1M"}, "00", "14"},
        // 87.5 % at 1M needs a TSEG2 of one quantum: the rules come before the sample point.
        {{"btr", "1M", "--sample-point", "87.5%"}, "00", "14"},
        {{"btr", "800k"}, "00", "16"},
        {{"btr", "666.666k"}, "00", "18"},
        {{"btr", "500Kbps"}, "00", "1C"},
        {{"btr", "1000Kbps"}, "00", "14"},
        {{"btr", "125k", "--sjw", "2"}, "43", "1C"},
        // The window's 5Kbps preset, sampled three times with SJW 3.
        {{"btr", "5k", "--sjw", "3", "--triple-sampling"}, "BF", "FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const json document = Document(c.args);
        EXPECT_EQ(document["command"], "btr");
        // Fatal, since element 0 of an empty constant JSON array must not be read.
        ASSERT_FALSE(document["candidates"].empty());
        EXPECT_EQ(document["candidates"][0]["btr0"], c.btr0);
        EXPECT_EQ(document["candidates"][0]["btr1"], c.btr1);
    }
    const std::vector<std::string> lines = Lines({"btr", "83.333k"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "83.333 kbit/s on the 16 MHz controller, sample point 87.5 %, SJW 1, "
              "sampled once");
    EXPECT_EQ(lines[1],
              "BTR0 BTR1  BRP   tq ns quanta TSEG1 TSEG2 SJW  sample point     bit rate     error  "
              "tolerance  notes");
    // Whole rows are compared, spacing included, so a change of column width fails here. The
    // numbers follow from 05 1C: prescaler 6 gives a quantum of 750 ns, 16 of them last 12 µs, and
    // 13 + 1 quanta before the sample point make 14/16 = 87.5 %.
    EXPECT_EQ(lines[2],
              "05   1C      6     750     16    13     2   1        87.5 %    83333.333   +0.000 %"
              "    0.312 %");
    // The pair is copied out, because the document returned by the call is gone at the end of this
    // statement.
    const json first = Document({"btr", "83.333k"})["candidates"][0];
    EXPECT_EQ(first["brp"], 6);
    EXPECT_EQ(first["tseg1"], 13);
    EXPECT_EQ(first["tseg2"], 2);
    EXPECT_EQ(first["quanta"], 16);
    EXPECT_EQ(first["samplePoint"], 87.5);
    EXPECT_EQ(first["quantumNs"], 750);
    // The exact tolerance is SJW / (20 x quanta) = 1/320 = 0.3125 %, a tie at three decimals. The
    // text rounds it to 0.312 and the JSON to 0.313, so the two expectations differ on purpose.
    EXPECT_EQ(first["tolerancePercent"], 0.313);
    EXPECT_EQ(first["conforming"], true);
}

// Pairs that break a bit-timing rule are left out, counted, and with --all listed with the rule.
TEST_F(CanCommandsTest, BtrMarksThePairsThatBreakARule) {
    const json kept = Document({"btr", "800k"});
    for (const json& pair : kept["candidates"]) {
        EXPECT_EQ(pair["conforming"], true) << pair;
    }
    const json all = Document({"btr", "800k", "--all"});
    // Nothing may vanish uncounted: the pairs kept plus the number reported as left out must equal
    // the full list, and the full list then reports none left out.
    EXPECT_EQ(all["candidates"].size(),
              kept["candidates"].size() + kept["leftOut"].get<std::size_t>());
    EXPECT_EQ(all["leftOut"], 0);
    const std::vector<std::string> lines = Lines({"btr", "800k", "--all"});
    // TSEG1 8 and TSEG2 1 make 10 quanta of 125 ns, exactly 800 kbit/s, so the pair is refused for
    // its short TSEG2 and not for its rate. Its position among the others is left open by
    // searching for the row.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "00   07      1     125     10     8     1   1          90 %       800000 "
                        "  +0.000 %    0.388 %  breaks: TSEG2 below 2 quanta"),
              lines.end());
    const std::vector<std::string> short_ = Lines({"btr", "800k"});
    // Only the fixed end of the sentence is searched for, so the count in front of it may change.
    EXPECT_NE(std::find_if(short_.begin(), short_.end(),
                           [](const std::string& line) {
                               return line.find("left out; --all lists them") != std::string::npos;
                           }),
              short_.end());
    // A rate error that takes more than half the tolerance, or all of it, is said.
    EXPECT_EQ(Lines({"btr", "30k"})[2],
              "12   1A     19    2375     14    11     2   1      85.714 %    30075.188   +0.251 %"
              "    0.357 %  rate error over half the tolerance");
    // 16 x 16 quanta divide 8 MHz to 31250 bit/s, 0.806 % above 31k and beyond the whole 0.3125 %
    // tolerance. The 30k row above is the milder case: 0.251 % lies over half of 0.357 % but
    // within it.
    EXPECT_EQ(Lines({"btr", "31k"})[2],
              "0F   1C     16    2000     16    13     2   1        87.5 %        31250   +0.806 %"
              "    0.312 %  rate error over the tolerance");
    // SJW 4 with a TSEG1 shorter than that.
    const json sjw4 = Document({"btr", "125k", "--sjw", "4", "--all"});
    // Without this flag the loop would pass unnoticed if no listed pair had a TSEG1 below 4.
    bool marked = false;
    for (const json& pair : sjw4["candidates"]) {
        if (pair["tseg1"].get<int>() < 4) {
            // The whole array is compared, so such a pair must break this rule and no other.
            EXPECT_EQ(pair["breaks"], json::array({"SJW longer than TSEG1"})) << pair;
            marked = true;
        }
    }
    EXPECT_TRUE(marked);
}

// Two hexadecimal arguments instead of one rate turn the command round: it explains the pair
// rather than searching for one.
TEST_F(CanCommandsTest, BtrDecodesAPair) {
    EXPECT_EQ(Lines({"btr", "00", "1C"}),
              (std::vector<std::string>{
                  "BTR0 00 BTR1 1C on the 16 MHz controller", "bit rate      500 kbit/s",
                  "sample point  87.5 %", "SJW           1 quantum", "sampling      once per bit",
                  "time quantum  125 ns, 16 per bit: 1 + TSEG1 13 + TSEG2 2",
                  "tolerance     0.312 % oscillator deviation per node (ISO 11898-1)",
                  "conforming    yes", "preset        500Kbps"}));
    // The 0x prefix is optional and may differ between the two bytes. 05 means TSEG1 6 and TSEG2
    // 1, so 8 quanta of 125 ns give 1 Mbit/s, but with a TSEG2 that is too short.
    const json odd = Document({"btr", "0x00", "05"});
    EXPECT_EQ(odd["bitRate"], 1e6);
    EXPECT_EQ(odd["conforming"], false);
    EXPECT_EQ(odd["breaks"], json::array({"TSEG2 below 2 quanta"}));
    EXPECT_EQ(odd["preset"], nullptr);
    // The rate matches a preset although the register bytes do not, so the preset field stays null
    // and the name appears here instead.
    EXPECT_EQ(odd["sameRateAs"], "1000Kbps");
    // 80 holds SJW 3 and prescaler 1. B6 has the triple-sampling bit set, TSEG2 4 and TSEG1 7, so
    // 12 quanta give 666.667 kbit/s.
    const json thrice = Document({"btr", "80", "B6"});
    EXPECT_EQ(thrice["sjw"], 3);
    EXPECT_EQ(thrice["tripleSampling"], true);
    EXPECT_EQ(thrice["preset"], "666Kbps");
}

// A mask bit of 1 means the code bit is not compared. In a standard single filter the eleven
// identifier bits fill the first byte and the top three bits of the second, followed by the RTR
// bit; bytes three and four are compared with the data. Mask 00 4F thus frees only identifier bit
// 1: the compared bits are 0x7FD, and 0x120 and 0x122 pass.
TEST_F(CanCommandsTest, ExplainSaysWhatPassesFromTheFieldsOrAFile) {
    // Code 24 shifted left by three is 0x120. Mask 01 FF frees identifier bits 3 to 0, which makes
    // 16 identifiers, and the RTR bit, so no frame kind is named.
    EXPECT_EQ(Lines({"filter", "explain", "--code", "24 00 00 00", "--mask", "01 FF FF FF"}),
              (std::vector<std::string>{
                  "standard frames, single filter: code \"24 00 00 00 \", mask \"01 FF FF FF \"",
                  "passes: identifiers 0x120-0x12F (16 identifiers)"}));
    // The first filter's data byte is split over both codes: its high nibble is the low nibble of
    // 20 01 and its low nibble that of 40 02, hence 0x12. The second filter has no data byte to
    // compare.
    EXPECT_EQ(
        Lines({"filter", "explain", "--mode", "dual", "--code", "20 01", "--code", "40 02",
               "--mask", "00 00", "--mask", "00 00"}),
        (std::vector<std::string>{
            "standard frames, dual filter: code \"20 01\" \"40 02\", mask \"00 00\" \"00 00\"",
            "filter 1: identifiers 0x100 (1 identifier), data frames only, data byte 1 is 0x12",
            "filter 2: identifiers 0x200 (1 identifier), data frames only",
            "either: identifiers 0x100, 0x200 (2 identifiers)"}));
    // No range: the value and the bits compared, named.
    EXPECT_EQ(Lines({"filter", "explain", "--code", "24 00 05 00", "--mask", "00 4F F0 FF"}),
              (std::vector<std::string>{
                  "standard frames, single filter: code \"24 00 05 00 \", mask \"00 4F F0 FF \"",
                  "passes: identifiers with value 0x120, compared bits 0x7FD (2 identifiers), data "
                  "frames only, data byte 1 has value 0x05, compared bits 0x0F"}));
    // A filter of remote frames only compares no data byte, whatever its mask says.
    EXPECT_EQ(Lines({"filter", "explain", "--code", "24 10 12 00", "--mask", "00 0F 00 FF"})[1],
              "passes: identifiers 0x120 (1 identifier), remote frames only");

    // Port B of a settings file: dual filters on extended frames compare ID.28-13 only.
    ASSERT_EQ(Ctl({"defaults", "-o", (m_dir.Path() / "line.json").string()}).exitCode, 0);
    // Starting from a file the tool wrote itself, only the fields under test have to be set.
    json file = json::parse(test::ReadFile(m_dir.Path() / "line.json"));
    file["portB"]["frameFormat"] = "extended";
    file["portB"]["filterMode"] = "dual";
    file["portB"]["code"] = {"18 DA", "18 DB"};
    file["portB"]["mask"] = {"00 00", "00 00"};
    // The defaults have this box ticked, as port A shows further down, so it must be cleared for
    // port B's code and mask to count.
    file["portB"]["receiveAll"] = false;
    test::WriteFile(m_dir.Path() / "line.json", file.dump(2));
    const json document =
        Document({"filter", "explain", "-i", (m_dir.Path() / "line.json").string(), "--port", "B"});
    EXPECT_EQ(document["command"], "filter");
    EXPECT_EQ(document["action"], "explain");
    EXPECT_EQ(document["frameFormat"], "extended");
    EXPECT_EQ(document["filterMode"], "dual");
    EXPECT_EQ(document["receiveAll"], false);
    EXPECT_EQ(document["codeAndMaskApply"], true);
    // 0x18DA shifted left by 13 is 0x031B4000. The low 13 bits are free, so each filter spans 8192
    // identifiers and the first one ends at 0x031B5FFF.
    EXPECT_EQ(document["filters"][0]["pattern"], "0x031B4000/0x1FFFE000");
    EXPECT_EQ(document["filters"][0]["range"]["last"], "0x031B5FFF");
    EXPECT_EQ(document["filters"][1]["count"], 8192);
    // 18 DA and 18 DB differ only in their lowest bit, so the two neighbouring blocks merge into
    // one pattern with 14 free bits, 16384 identifiers.
    EXPECT_EQ(document["union"]["patterns"], json({"0x031B4000/0x1FFFC000"}));
    EXPECT_EQ(document["union"]["count"], 16384);

    // Port A keeps the defaults: receive all.
    const json portA =
        Document({"filter", "explain", "-i", (m_dir.Path() / "line.json").string(), "--port", "A"});
    // 2048 is the full range of 11-bit identifiers.
    EXPECT_EQ(portA["filters"][0]["count"], 2048);
    EXPECT_EQ(portA["receiveAll"], true);
    EXPECT_EQ(portA["codeAndMaskApply"], false);

    // The box ticked over a code and mask that filter: the box decides, first.
    file["portA"]["code"] = "24 00 00 00";
    // The file still has receiveAll set for port A, so the contradiction between box and mask
    // comes from these two fields alone.
    file["portA"]["mask"] = "01 FF FF FF";
    test::WriteFile(m_dir.Path() / "line.json", file.dump(2));
    const std::vector<std::string> ticked =
        Lines({"filter", "explain", "-i", (m_dir.Path() / "line.json").string(), "--port", "A"});
    // Fatal, because the lines after it are read by index.
    ASSERT_EQ(ticked.size(), 3u);
    EXPECT_EQ(ticked[1],
              "receive-all box ticked: the gateway passes every frame; code and mask apply only "
              "once the box is cleared, and would pass:");
    // The filter is still explained, indented beneath the notice, so the reader learns what
    // clearing the box would do.
    EXPECT_EQ(ticked[2], "  passes: identifiers 0x120-0x12F (16 identifiers)");
}

// Made, then explained by the tool itself from the texts it gave.
TEST_F(CanCommandsTest, MakeThenExplainRoundTrips) {
    // One filter covers a block whose size is a power of two: 0x100-0x180 needs 0x100-0x1FF, 256
    // identifiers for 129 wanted, so 127 extra. With 100, 200 and 400 on two filters, two of them
    // must share one; they differ in two bits, so it passes four identifiers, two of them extra.
    const struct {
        std::vector<std::string> args;
        bool dual;
        bool extended;
        // Both count identifiers only; RTR and data conditions do not change them. In the widest
        // extended case each filter leaves 13 bits free, so two of 8192 pass, less the two wanted.
        std::uint64_t wanted, extra;
    } cases[] = {
        {{"--ids", "0x100-0x17F"}, false, false, 128, 0},
        {{"--ids", "0x100-0x180"}, false, false, 129, 127},
        {{"--ids", "0x100-0x17F", "--ids", "0x300-0x30F", "--dual"}, true, false, 144, 0},
        {{"--ids", "100", "--ids", "200", "--ids", "400", "--dual", "--hex"}, true, false, 3, 2},
        {{"--ids", "0x100", "--ids", "0x200", "--exclude", "0x300", "--dual"}, true, false, 2, 0},
        {{"--ids", "0x120-0x12F", "--rtr", "remote"}, false, false, 16, 0},
        {{"--ids", "0x120-0x12F", "--data", "1=0x12", "--data", "2=0x40/0xF0"},
         false,
         false,
         16,
         0},
        // The identifiers differ in all 16 compared bits: still proven the fewest.
        {{"--ids", "0x0", "--ids", "0x1FFFFFFF", "--extended", "--dual"},
         true,
         true,
         2,
         2 * 8192 - 2},
        {{"--ids", "0x18DAF100-0x18DAF1FF", "--extended"}, false, true, 256, 0},
        {{"--ids", "0x18DA0000-0x18DBFFFF", "--extended", "--dual"}, true, true, 131072, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args{"filter", "make"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const json made = Document(args);
        EXPECT_EQ(made["action"], "make");
        EXPECT_EQ(made["wanted"], c.wanted);
        EXPECT_EQ(made["extra"], c.extra);
        EXPECT_EQ(made["exact"], c.extra == 0);
        // Mode and format have to be repeated here, since the code and mask texts alone do not say
        // how their bits are laid out.
        std::vector<std::string> explain{"filter",   "explain",
                                         "--mode",   c.dual ? "dual" : "single",
                                         "--format", c.extended ? "extended" : "standard"};
        for (const char* field : {"code", "mask"}) {
            // A dual filter gives an array of two texts and a single one a plain string; wrapping
            // the string lets one loop handle both. The order is kept, because the first code and
            // first mask belong to filter 1.
            for (const json& text :
                 made[field].is_array() ? made[field] : json::array({made[field]})) {
                explain.insert(explain.end(), {std::string("--") + field, text.get<std::string>()});
            }
        }
        const json explained = Document(explain);
        // The union counts an identifier that both filters pass once, so it must equal wanted plus
        // extra.
        EXPECT_EQ(explained["union"]["count"], c.wanted + c.extra);
        // Compared in full, so ranges, frame kinds and data conditions must survive the trip as
        // well as the counts.
        EXPECT_EQ(explained["filters"], made["filters"]);
    }
    const std::vector<std::string> lines = Lines({"filter", "make", "--ids", "0x100-0x180"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "code: \"20 00 00 00 \"");
    // 1F FF frees five identifier bits in the first byte and three in the second, so 2^8 = 256
    // identifiers pass from 0x100 on.
    EXPECT_EQ(lines[1], "mask: \"1F FF FF FF \"");
    EXPECT_EQ(lines[2],
              "passes the 129 identifiers asked for and 127 others: no filter lets fewer others "
              "through");
}

// Bad arguments end with EXIT_USAGE, and a settings file that is missing or holds an unusable
// value with EXIT_BAD_FILE.
TEST_F(CanCommandsTest, RefusesWhatItCannotAnswer) {
    ASSERT_EQ(Ctl({"defaults", "-o", (m_dir.Path() / "odd.json").string()}).exitCode, 0);
    json file = json::parse(test::ReadFile(m_dir.Path() / "odd.json"));
    // Each port gets a different odd value. Asking about port B must name its filter mode,
    // although port A of the same file is odd too.
    file["portA"]["frameFormat"] = 5;
    file["portB"]["filterMode"] = 5;
    file["portB"]["code"] = {"00 00", "00 01"};
    file["portB"]["mask"] = {"FF FF", "FF FF"};
    test::WriteFile(m_dir.Path() / "odd.json", file.dump(2));
    const std::string odd = (m_dir.Path() / "odd.json").string();
    // The lowest rate shows where the limits lie: prescaler 64 and 25 quanta reach 5 kbit/s, so 4k
    // and 1k have no pair. In the last row, one filter for 0x100 and 0x200 must free both
    // differing bits and so lets 0x300 through; the round trip accepts the same request with
    // --dual.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        // A fragment of the error text, usually quoting the argument at fault, so the rest of the
        // message may be reworded.
        const char* errMentions;
    } cases[] = {
        {"rate below the controller", {"btr", "4k"}, EXIT_USAGE, "no BTR0/BTR1 pair"},
        {"reachable range named", {"btr", "1k"}, EXIT_USAGE, "it reaches 5 kbit/s to 1 Mbit/s"},
        {"above classical CAN", {"btr", "2M"}, EXIT_USAGE, "RATE \"2M\": above 1 Mbit/s"},
        {"sample point that is no number",
         {"btr", "500k", "--sample-point", "abc"},
         EXIT_USAGE,
         "--sample-point \"abc\": expected a percentage from 1 to 99"},
        {"pair that is no hex", {"btr", "00", "1G"}, EXIT_USAGE, "\"00 1G\": expected two hex"},
        {"rate that is no number", {"btr", "fast"}, EXIT_USAGE, "RATE \"fast\""},
        {"rate of zero", {"btr", "0k"}, EXIT_USAGE, "RATE \"0k\""},
        {"SJW 5", {"btr", "500k", "--sjw", "5"}, EXIT_USAGE, "--sjw"},
        {"file without port", {"filter", "explain", "-i", odd}, EXIT_USAGE, "--port"},
        {"port without file", {"filter", "explain", "--port", "A"}, EXIT_USAGE, "--input"},
        {"odd frame format",
         {"filter", "explain", "-i", odd, "--port", "A"},
         EXIT_BAD_FILE,
         "portA.frameFormat is 5"},
        {"odd filter mode",
         {"filter", "explain", "-i", odd, "--port", "B"},
         EXIT_BAD_FILE,
         "portB.filterMode is 5, neither single nor dual"},
        {"missing file",
         {"filter", "explain", "-i", "/nonexistent.json", "--port", "A"},
         EXIT_BAD_FILE,
         "cannot be read"},
        {"code of two bytes",
         {"filter", "explain", "--code", "00 01", "--mask", "FF FF FF FF"},
         EXIT_USAGE,
         "--code \"00 01\""},
        {"dual with one code",
         {"filter", "explain", "--mode", "dual", "--code", "00 01", "--mask", "FF FF", "--mask",
          "FF FF"},
         EXIT_USAGE,
         "--code: expected two texts"},
        {"nothing to explain", {"filter", "explain"}, EXIT_USAGE, "--code"},
        {"no action", {"filter"}, EXIT_USAGE, "subcommand"},
        {"identifier past 0x7FF",
         {"filter", "make", "--ids", "0x800"},
         EXIT_USAGE,
         "--ids \"0x800\""},
        {"backwards range",
         {"filter", "make", "--ids", "0x200-0x100"},
         EXIT_USAGE,
         "--ids \"0x200-0x100\": the range runs backwards"},
        {"hex without 0x",
         {"filter", "make", "--ids", "123"},
         EXIT_USAGE,
         "with 0x, such as 0x123"},
        {"range end without 0x",
         {"filter", "make", "--ids", "0x100-1FF"},
         EXIT_USAGE,
         "with 0x, such as 0x1FF, or give --hex"},
        {"RTR of dual extended",
         {"filter", "make", "--ids", "0x0", "--extended", "--dual", "--rtr", "data"},
         EXIT_USAGE,
         "compare no RTR bit"},
        {"data of dual",
         {"filter", "make", "--ids", "0x0", "--dual", "--data", "1=0x12"},
         EXIT_USAGE,
         "--data: only a single filter"},
        {"data of remote frames",
         {"filter", "make", "--ids", "0x0", "--rtr", "remote", "--data", "1=0x12"},
         EXIT_USAGE,
         "remote frames carry no data"},
        {"data that does not read",
         {"filter", "make", "--ids", "0x0", "--data", "3=0x12"},
         EXIT_USAGE,
         "--data \"3=0x12\": expected N=VALUE"},
        {"excluded and wanted",
         {"filter", "make", "--ids", "0x100-0x1FF", "--exclude", "0x180"},
         EXIT_USAGE,
         "both asked for and excluded"},
        {"exclusion one filter cannot keep",
         {"filter", "make", "--ids", "0x100", "--ids", "0x200", "--exclude", "0x300"},
         EXIT_USAGE,
         "passes an excluded one"},
    };
    for (const auto& c : cases) {
        const CtlRun run = Ctl(c.args);
        // Non-fatal, so one wrong refusal does not hide the rows after it; the row's name tells
        // which one failed.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.errMentions), std::string::npos) << c.name << "\n" << run.err;
    }
}

}  // namespace
}  // namespace oskaren::ctl
