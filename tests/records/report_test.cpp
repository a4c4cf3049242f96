// The yield report's arithmetic on small records whose answer is known.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/report.h"
#include "tests/records/record_lines.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::records {
namespace {

// The attempts of lines, as a report over a file of them takes them.
std::vector<Attempt> AttemptsOf(const std::vector<std::string>& lines,
                                const ReportQuery& query = {}) {
    std::vector<Attempt> attempts;
    for (const std::string& line : lines) {
        std::string why;
        // AttemptOfLine can give an attempt, nothing with why left empty for a line it passes
        // over, or nothing with why set for a line it refuses. The check on why runs in each case,
        // so a caller with a time window also proves that lines outside it are skipped without
        // complaint.
        if (std::optional<Attempt> attempt = AttemptOfLine(line, query, &why)) {
            attempts.push_back(*attempt);
        }
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(why, "") << line;
    }
    return attempts;
}

// A scanned id joins attempts into one unit within its run; a line without an id goes by its unit
// number. The seven lines thus make five units: A1, A2, 5 and 6 in the first run, and A1 again in
// run ffff.
TEST(ReportTest, FirstPassYieldCountsEachUnitsFirstAttemptInItsRun) {
    using test::StartAt;
    using test::StationLine;
    const std::vector<std::string> lines = {
        // A scanned unit that failed twice, then passed: one unit, two retests.
        StationLine({.unit = 1, .unitId = "A1", .start = StartAt(0), .reason = "verify-mismatch"}),
        StationLine({.unit = 2, .unitId = "A1", .start = StartAt(1), .reason = "no-answer"}),
        StationLine({.unit = 3, .unitId = "A1", .start = StartAt(2)}),
        // Two units that passed at once, and one that failed and was not retested.
        StationLine({.unit = 4, .unitId = "A2", .start = StartAt(3), .durationMs = 2000}),
        StationLine({.unit = 5, .start = StartAt(4), .durationMs = 3000}),
        StationLine({.unit = 6, .start = StartAt(5), .reason = "verify-mismatch"}),
        // The same id in another run is another unit.
        StationLine({.runId = "ffff", .unit = 1, .unitId = "A1", .start = StartAt(0, 1)}),
    };
    const YieldReport report = ComputeReport(AttemptsOf(lines), {});
    const GroupFigures& total = report.total;
    // The first attempt passed for A2, 5 and the A1 of run ffff, so 3 of 5; the other A1 passed on
    // its third try and does not count. Retests are attempts less units: 7 - 5 = 2.
    EXPECT_EQ(total.units, 5);
    EXPECT_EQ(total.firstPass, 3);
    EXPECT_EQ(total.attempts, 7);
    EXPECT_EQ(total.retests, 2);
    EXPECT_EQ(total.failedAttempts, 3);
    ASSERT_EQ(total.failures.size(), 2u);
    EXPECT_EQ(total.failures[0].reason, "verify-mismatch");
    EXPECT_EQ(total.failures[0].count, 2);
    EXPECT_EQ(total.failures[1].reason, "no-answer");
    // Durations 1000 x5, 2000, 3000: the quartiles between the closest ranks.
    EXPECT_DOUBLE_EQ(total.cycleQ1Ms, 1000);
    // With 7 sorted durations the median is at rank 3, counted from 0, and the third quartile at
    // rank 0.75 * 6 = 4.5, halfway between 1000 and 2000.
    EXPECT_DOUBLE_EQ(total.cycleMedianMs, 1000);
    EXPECT_DOUBLE_EQ(total.cycleQ3Ms, 1500);
    ASSERT_EQ(report.days.size(), 2u);
    EXPECT_EQ(report.days[0].day, "2027-01-01");
    // A1, A2, 5 and 6 start on the first day, and of these A2 and 5 passed at once.
    EXPECT_EQ(report.days[0].units, 4);
    EXPECT_EQ(report.days[0].firstPass, 2);
    EXPECT_TRUE(report.groups.empty());
}

// B1 fails on COM3 under anna and passes a minute later on COM4 under ben. The unit belongs to the
// group of its first attempt, so COM4 shows 0 units and yet 1 retest, and the groups' units still
// add up to the total of 1.
TEST(ReportTest, GroupsTakeAUnitByItsFirstAttemptAndEachAttemptByItsOwn) {
    using test::StartAt;
    using test::StationLine;
    const std::vector<std::string> lines = {
        StationLine({.port = "COM3",
                     .unit = 1,
                     .unitId = "B1",
                     .reason = "no-answer",
                     .operatorName = "anna"}),
        StationLine({.port = "COM4",
                     .unit = 2,
                     .unitId = "B1",
                     .start = StartAt(1),
                     .operatorName = "ben"}),
    };
    struct Case {
        const char* by;
        std::vector<std::string> groups;
        std::vector<int> units;
        std::vector<int> retests;
    };
    // Where both attempts fall into one group, it holds the unit and its retest. The records carry
    // no tag named order, so that case gathers them under an empty group name.
    const Case cases[] = {
        {"port", {"COM3", "COM4"}, {1, 0}, {0, 1}},
        {"operator", {"anna", "ben"}, {1, 0}, {0, 1}},
        {"station", {"line-3"}, {1}, {1}},
        {"tag:station", {"line-3"}, {1}, {1}},
        {"tag:order", {""}, {1}, {1}},
        {"day", {"2027-01-01"}, {1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        // The same grouping must go to the reading of the lines and to ComputeReport. value()
        // throws if GroupingOf does not know the name, which fails the test.
        const ReportQuery query{GroupingOf(c.by).value(), {}, {}};
        const YieldReport report = ComputeReport(AttemptsOf(lines, query), query.grouping);
        EXPECT_EQ(report.groupedBy, c.by);
        ASSERT_EQ(report.groups.size(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            EXPECT_EQ(report.groups[i].group, c.groups[i]);
            EXPECT_EQ(report.groups[i].units, c.units[i]);
            EXPECT_EQ(report.groups[i].retests, c.retests[i]);
        }
        EXPECT_EQ(report.total.units, 1);
        EXPECT_EQ(report.total.firstPass, 0);
    }
    EXPECT_FALSE(GroupingOf("week"));
    EXPECT_FALSE(GroupingOf("tag:"));
}

TEST(ReportTest, TheWindowHoldsItsStartAndNotItsEnd) {
    const std::vector<std::string> lines = {
        test::StationLine({.unit = 1, .start = test::StartAt(0)}),
        test::StationLine({.unit = 2, .start = test::StartAt(10)}),
        test::StationLine({.unit = 3, .start = test::StartAt(20)}),
    };
    // The starts are 08:00, 08:10 and 08:20. Unit 2 lies on the window's lower bound and stays;
    // unit 3 lies on its upper bound and drops out.
    const ReportQuery query{{}, TimeOf(test::StartAt(10)), TimeOf(test::StartAt(20))};
    const std::vector<Attempt> attempts = AttemptsOf(lines, query);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].unitNumber, 2);
}

TEST(ReportTest, OtherRecordLinesAreNoAttempts) {
    const std::string head =
        R"({"recordVersion":1,"tool":"oskarenctl","toolVersion":"1","host":"h","runId":"r1",)";
    // The first line comes from the write command and has no unit number; the second is a
    // station's, but its operation is run-start.
    for (
        const std::string& line :
        {head + R"("command":"write","operation":"write","port":"COM3","unitNumber":null,)" +
             R"("start":"2027-01-01T08:00:00.000Z"})",
         head +
             R"("command":"station","operation":"run-start","start":"2027-01-01T08:00:00.000Z"})"}) {
        std::string why;
        EXPECT_FALSE(AttemptOfLine(line, {}, &why)) << line;
        EXPECT_EQ(why, "");
    }
    // A station's run lines, and a unit line of an operation the report does not know, in a
    // file among units: counted nowhere, refused nowhere.
    test::TempDir dir;
    const std::string path = (dir.Path() / "run.jsonl").string();
    {
        // The inner scope closes the stream, so that its buffer is written out before TallyFiles
        // opens the path.
        std::ofstream file(path);
        // This is the run id StationLine uses by default, so the run's lines and the two units
        // below share one run.
        for (const std::string& line : test::RunLinesOf("2105a5cb277b2f584a8523d807f63dfa")) {
            file << line << "\n";
        }
        file << test::StationLine({.unit = 1}) << "\n"
             << test::StationLine({.unit = 2, .reason = "verify-mismatch"}) << "\n";
    }
    // Days would betray a miscounted line: run-end is dated 2027-01-03, two days after the units.
    // The inspect line would show as a second failed attempt.
    ReportQuery byDay;
    byDay.grouping = GroupingOf("day").value();
    ReportTally tally(byDay.grouping);
    EXPECT_EQ(TallyFiles({path}, byDay, &tally).problem, "");
    const YieldReport report = tally.Finish();
    EXPECT_EQ(report.total.units, 2);
    EXPECT_EQ(report.total.attempts, 2);
    EXPECT_EQ(report.total.failedAttempts, 1);
    ASSERT_EQ(report.total.failures.size(), 1u);
    EXPECT_EQ(report.total.failures[0].reason, "verify-mismatch");
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(report.groups[0].group, "2027-01-01");
    ASSERT_EQ(report.days.size(), 1u);
}

TEST(ReportTest, FilesInManyPartsGiveTheAttemptsOfOnePart) {
    // Large enough to be read in several parts at once.
    test::TempDir dir;
    const std::string path = (dir.Path() / "big.jsonl").string();
    std::ofstream file(path);
    std::size_t lines = 0;
    for (std::size_t bytes = 0; bytes < (3u << 20); ++lines) {
        // Unit numbers follow the line count, so no two lines share a unit. Start minutes wrap at
        // 600 because StartAt does not carry hours into the next day; minute 599 is 17:59.
        const std::string line =
            test::StationLine({.unit = static_cast<int>(lines + 1),
                               .start = test::StartAt(static_cast<int>(lines % 600)),
                               .reason = lines % 7 == 0 ? "no-answer" : ""});
        file << line << "\n";
        bytes += line.size() + 1;
    }
    // A record cut off after 11 bytes, without a newline. It must be noted as torn without
    // becoming a problem or an attempt.
    file << R"({"recordVer)";
    file.close();
    ReportTally tally({});
    const FileNotes found = TallyFiles({path}, {}, &tally);
    EXPECT_EQ(found.problem, "");
    const YieldReport report = tally.Finish();
    EXPECT_EQ(report.total.attempts, static_cast<int>(lines));
    ASSERT_EQ(found.tornFiles.size(), 1u);
    EXPECT_EQ(found.tornFiles[0], path + ": the last 11 bytes are not a whole line");
    EXPECT_EQ(report.total.failedAttempts, static_cast<int>((lines + 6) / 7));

    // A foreign line deep inside is named by its line number.
    std::ofstream(path, std::ios::app) << "\n{\"portA\":{}}\n";
    ReportTally foreignTally({});
    const FileNotes foreign = TallyFiles({path}, {}, &foreignTally);
    // The appended newline ends the 11-byte fragment, which is now a whole line, number lines + 1,
    // and no record. It comes before the portA line, so the problem names it.
    EXPECT_NE(foreign.problem.find(path + ": line " + std::to_string(lines + 1) + ": "),
              std::string::npos)
        << foreign.problem;
}

TEST(ReportTest, TheSvgIsOneDocumentWithBothCharts) {
    const std::vector<std::string> lines = {
        test::StationLine({.unit = 1, .reason = "verify-mismatch"}),
        test::StationLine({.unit = 2, .start = test::StartAt(0, 1), .reason = "a<b&c"}),
        test::StationLine({.unit = 3, .start = test::StartAt(0, 1)}),
    };
    const std::string svg = ReportSvg(ComputeReport(AttemptsOf(lines), {}));
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("First-pass yield per day"), std::string::npos);
    EXPECT_NE(svg.find("Failures by reason"), std::string::npos);
    // The brackets pin the escaped reason as the whole text of an element; the next check wants
    // the raw form nowhere in the document.
    EXPECT_NE(svg.find(">a&lt;b&amp;c<"), std::string::npos);
    EXPECT_EQ(svg.find("a<b"), std::string::npos);
    EXPECT_NE(svg.find(">2027-01-02<"), std::string::npos);
}

TEST(ReportTest, TheSvgsLabelsFitTheirColumns) {
    // Days that a level label would overrun are slanted, a long reason is cut under its bar and
    // named whole in its tooltip, and the bars are shares of the failures on the percent scale.
    const std::string longReason(60, 'r');
    std::vector<std::string> lines;
    for (int day = 0; day < 20; ++day) {
        // The first three of 20 days fail with the long reason. The line added after the loop is a
        // fourth failure, on the first day.
        lines.push_back(test::StationLine({.unit = day + 1,
                                           .start = test::StartAt(0, day),
                                           .reason = day < 3 ? longReason : ""}));
    }
    lines.push_back(test::StationLine({.unit = 30, .reason = "no-answer"}));
    const std::string svg = ReportSvg(ComputeReport(AttemptsOf(lines), {}));
    EXPECT_NE(svg.find("transform=\"rotate(-45 "), std::string::npos);
    EXPECT_NE(svg.find(">" + std::string(27, 'r') + "\u2026<"), std::string::npos);
    EXPECT_NE(svg.find("<title>" + longReason + ": 3</title>"), std::string::npos);
    // The tooltip does not match here, because its text goes on with the count before the tag
    // closes.
    EXPECT_EQ(svg.find(">" + longReason + "<"), std::string::npos);
    // 3 of 4 failures: the first bar is 75 % of the 300 px scale high.
    EXPECT_NE(svg.find("height=\"225.0\" fill=\"#d62728\""), std::string::npos);
}

}  // namespace
}  // namespace oskaren::records
