// Record files read as keyed lines: what is a record line, where a torn line starts, and what
// key each kind of line gets.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "records/record_file.h"
#include "records/report.h"
#include "tests/records/record_lines.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::records {
namespace {

// Checks the three readers that the rest of the records code builds on: KeyOfLine, which turns one
// JSON line into its key or says why not, ReadRecordFile, which cuts a file into such lines, and
// TimeOf, which turns a written time into milliseconds. The key and time tests work on plain
// strings, while the file tests write a small file in a temporary folder and read it back. A
// refused line inside a file shows up as the read's problem, with its line number before the
// reason.
TEST(RecordKeyTest, EachKindOfLineHasItsKey) {
    const std::string head =
        R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":"1","host":"h","runId":"r1",)";
    struct Case {
        const char* what;
        std::string line;
        RecordKey key;
    };
    // What a line lacks gets a fixed value in the key: a port that is null or absent becomes the
    // empty string, a unit number that is null or absent becomes 0. A run's start and end differ
    // by operation alone, so both fit in the table under one run id.
    const Case cases[] = {
        {"a station unit",
         test::StationLine({.runId = "r1", .port = "COM4", .unit = 17}),
         {"r1", "COM4", 17, "write"}},
        {"a write outside the station",
         head + R"("command":"write","operation":"write","port":"COM3","unitNumber":null})",
         {"r1", "COM3", 0, "write"}},
        {"a clone's source",
         head + R"("command":"clone","operation":"read","port":"COM1"})",
         {"r1", "COM1", 0, "read"}},
        {"a refused settings file",
         head + R"("command":"write","operation":"write","port":null,"result":"file-refused"})",
         {"r1", "", 0, "write"}},
        {"a station's run start",
         head + R"("command":"station","operation":"run-start"})",
         {"r1", "", 0, "run-start"}},
        {"a station's run end",
         head + R"("command":"station","operation":"run-end"})",
         {"r1", "", 0, "run-end"}},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<RecordKey> key = KeyOfLine(c.line, &why);
        // ASSERT, not EXPECT, because the next line reads the key.
        ASSERT_TRUE(key) << c.what << ": " << why;
        EXPECT_EQ(*key, c.key) << c.what;
    }
}

TEST(RecordKeyTest, RefusesWhatIsNoRecordLine) {
    // From the third on, a line is a JSON object with one thing amiss: no record at all, another
    // tool, a version given as text, no run id, a port that is a number, unit 0, a start that is
    // no time. Unit 0 has to be refused because the key uses 0 for lines without a unit.
    const char* const lines[] = {
        "{",
        "[1,2]",
        R"({"portA":{"baudRate":500}})",
        R"({"recordVersion":1,"tool":"other","runId":"r","operation":"write"})",
        R"({"recordVersion":"1","tool":"oskarenctl","runId":"r","operation":"write"})",
        R"({"recordVersion":1,"tool":"oskarenctl","operation":"write"})",
        R"({"recordVersion":1,"tool":"oskarenctl","runId":"r","operation":"write","port":3})",
        R"({"recordVersion":1,"tool":"oskarenctl","runId":"r","operation":"write","unitNumber":0})",
        R"({"recordVersion":1,"tool":"oskarenctl","runId":"r","operation":"write","start":"soon"})",
    };
    for (const char* line : lines) {
        std::string why;
        EXPECT_FALSE(KeyOfLine(line, &why)) << line;
        EXPECT_FALSE(why.empty()) << line;
    }
}

TEST(RecordFileTest, ReadsWholeLinesAndKeepsATornRestApart) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "record.jsonl").string();
    const std::string first = test::StationLine({.unit = 1});
    const std::string second = test::StationLine({.unit = 2});
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(path) << first << "\n" << second << "\n" << second.substr(0, 40);

    const RecordFileRead read = ReadRecordFile(path);
    EXPECT_EQ(read.problem, "");
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[1].text, second);
    EXPECT_EQ(read.lines[1].number, 2);
    EXPECT_EQ(read.tornRest, second.substr(0, 40));
    // The 2 is for the two line breaks. The count ends where the torn rest begins, which makes it
    // the offset to go on from once that line is finished.
    EXPECT_EQ(read.wholeBytes, first.size() + second.size() + 2);

    // From the second line on, as the pusher reads what it has not sent.
    const RecordFileRead rest = ReadRecordFile(path, first.size() + 1);
    // The offset was the first line's length plus its break, which is the first byte of the second
    // line.
    ASSERT_EQ(rest.lines.size(), 1u);
    EXPECT_EQ(rest.lines[0].key.unitNumber, 2);

    // Only the first line, with the whole one after it counted, not read.
    const RecordFileRead one = ReadRecordFile(path, 0, 1);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.linesLeft, 1u);
    // With a limit, the count covers the lines handed out and not the one left over, so a next
    // read from there begins with it.
    EXPECT_EQ(one.wholeBytes, first.size() + 1);
    EXPECT_EQ(one.tornRest, "");
}

TEST(RecordFileTest, NamesTheFirstLineThatIsNoRecordAndKeepsTheLinesBefore) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "settings.json").string();
    std::ofstream(path) << test::StationLine({}) << "\n{\n  \"portA\": {}\n}\n";
    const RecordFileRead read = ReadRecordFile(path);
    EXPECT_EQ(read.lines.size(), 1u);
    EXPECT_EQ(read.problem, "line 2: not a JSON object on one line");

    const RecordFileRead missing = ReadRecordFile((dir.Path() / "none").string());
    EXPECT_EQ(missing.problem, "cannot read it: No such file or directory");
}

TEST(RecordFileTest, ALineBeyondTheBoundIsNamedAndNotHeld) {
    // A line of the bound's length fits with its break; one byte more does not, whether it
    // ends in a break or the file ends in it.
    test::TempDir dir;
    const std::string path = (dir.Path() / "long.jsonl").string();
    const std::string first = test::StationLine({});
    // The length is chosen to be one byte under the bound: the closing brace is dropped (-1), the
    // note's opening adds 9, the filler is the bound less the first line and 11, and the ending
    // adds 2. -1 + 9 - 11 + 2 = -1, which leaves one byte for the line break.
    const std::string fits = first.substr(0, first.size() - 1) + ",\"note\":\"" +
                             std::string(MOST_RECORD_LINE_BYTES - first.size() - 11, 'x') + "\"}";
    ASSERT_EQ(fits.size(), MOST_RECORD_LINE_BYTES - 1);
    std::ofstream(path) << first << "\n" << fits << "\n";
    EXPECT_EQ(ReadRecordFile(path).problem, "");
    EXPECT_EQ(ReadRecordFile(path).lines.size(), 2u);
    // The added x uses up the byte that was left for the break. It also spoils the JSON, but the
    // length is what gets reported.
    for (const char* end : {"\n", ""}) {
        std::ofstream(path) << first << "\n" << fits << "x" << end;
        const RecordFileRead read = ReadRecordFile(path);
        EXPECT_EQ(read.lines.size(), 1u);
        EXPECT_EQ(read.problem, "line 2: longer than 1048576 bytes");
    }
}

TEST(RecordFileTest, TakesTheTimesOfTheReport) {
    EXPECT_EQ(TimeOf("1970-01-01"), 0);
    // One day is 24 * 60 * 60 * 1000 = 86400000 milliseconds, counted from the start of 1970 in
    // UTC.
    EXPECT_EQ(TimeOf("1970-01-02T00:00Z"), 86400000);
    EXPECT_EQ(TimeOf("2027-01-01T08:00:00.250Z"), TimeOf("2027-01-01T08:00Z").value() + 250);
    // Without the Z the time is still read as UTC: it is one second after a time that has the Z.
    EXPECT_EQ(TimeOf("2027-01-01T08:00:01"), TimeOf("2027-01-01T08:00Z").value() + 1000);
    // The form is strict as well as the calendar: two-digit months, a T between date and time, and
    // a fraction of .25 is refused where .250 is taken. 30 February and hour 25 have the right
    // form but do not exist.
    for (const char* bad : {"", "2027-1-01", "2027-02-30", "2027-01-01T25:00Z", "2027-01-01 08:00",
                            "2027-01-01T08:00:00.25Z", "yesterday"}) {
        EXPECT_FALSE(TimeOf(bad)) << bad;
    }
}

}  // namespace
}  // namespace oskaren::records
