#pragma once

// The yield report, computed alike from record files and from the database: per group the
// units, the first-pass yield (a unit's first attempt in a run passed), the retests, the
// failures by reason as a Pareto, and the quartiles of the cycle time.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace oskaren::records {

enum class GroupBy { All, Day, Station, Operator, Port, Tag };

struct Grouping {
    GroupBy by = GroupBy::All;
    std::string tagKey;  // GroupBy::Tag: the tag's key
};

// "day", "station", "operator", "port" or "tag:KEY"; nothing when words is none of them.
std::optional<Grouping> GroupingOf(const std::string& words);

struct ReportQuery {
    Grouping grouping;
    // The lines whose start lies in [since, until), in milliseconds since 1970 UTC.
    std::optional<std::int64_t> sinceMs;
    std::optional<std::int64_t> untilMs;
};

// "2027-01-02", "2027-01-02T08:00Z", "2027-01-02T08:00:00.250Z" (UTC) as milliseconds since
// 1970; nothing when text is none of them.
std::optional<std::int64_t> TimeOf(const std::string& text);

// One station unit line as the report needs it.
struct Attempt {
    std::string runId;
    std::string unit;  // "id:A123" when the unit was scanned, else "#17" by its number
    std::int64_t unitNumber = 0;
    std::int64_t startMs = 0;
    std::string day;  // the start's UTC date
    bool passed = false;
    std::string reason;  // a failure's reason word; the result when it gave none
    double durationMs = 0;
    std::string group;  // its value of the grouping; empty when it has none
};

// The attempt of a station unit line, or nothing for any other record line (a run's own lines,
// other commands, operations it does not know); a line that is not of the production record
// sets why.
std::optional<Attempt> AttemptOfLine(std::string_view text, const ReportQuery& query,
                                     std::string* why);

struct ReasonCount {
    std::string reason;
    int count = 0;
};

struct GroupFigures {
    std::string group;  // "all" for the whole
    int units = 0;
    int firstPass = 0;  // units whose first attempt passed
    int attempts = 0;
    int retests = 0;  // attempts after a unit's first
    int failedAttempts = 0;
    std::vector<ReasonCount> failures;  // most frequent first, then by reason
    // The quartiles of the attempts' durations in milliseconds; 0 without attempts.
    double cycleQ1Ms = 0;
    double cycleMedianMs = 0;
    double cycleQ3Ms = 0;
};

struct DayYield {
    std::string day;
    int units = 0;
    int firstPass = 0;
};

struct YieldReport {
    std::string groupedBy;             // "day", "tag:order", ...; "all" without --by
    std::vector<GroupFigures> groups;  // by group, in order; empty without --by
    GroupFigures total;
    std::vector<DayYield> days;  // the first-pass yield per day, for the chart
};

// The report's figures gathered one attempt at a time, in any order. A unit belongs to the group
// and day of its first attempt; every attempt, its failure and its cycle time count in its own
// group.
//
// What it keeps grows with what the report tells, not with the lines read: per unit its first
// attempt so far (about 100 bytes), per group its counters and failure reasons, and per group the
// durations as a count of each distinct value (about 64 bytes each), from which the quartiles
// are exact. The record gives durations to the microsecond, so a group holds at most one count
// per microsecond between its shortest and longest cycle, and never more than its attempts: a
// few thousand for cycles that vary by some milliseconds at a tenth's precision.
class ReportTally {
public:
    explicit ReportTally(Grouping grouping);
    void Add(const Attempt& attempt);
    YieldReport Finish() const;

private:
    struct Counts {
        int attempts = 0;
        int failedAttempts = 0;
        std::map<std::string, int> failures;
        std::map<double, std::int64_t> durations;  // each distinct duration and how often
    };
    struct FirstAttempt {
        std::int64_t startMs = 0;
        std::int64_t unitNumber = 0;
        std::uint32_t group = 0;
        std::uint32_t day = 0;
        bool passed = false;
    };
    struct UnitKey {
        std::uint32_t run = 0;
        std::string unit;
        bool operator==(const UnitKey&) const = default;
    };
    struct UnitKeyHash {
        std::size_t operator()(const UnitKey& key) const;
    };

    static std::uint32_t IndexOf(std::unordered_map<std::string, std::uint32_t>* indexes,
                                 const std::string& name);
    static void Count(Counts* counts, const Attempt& attempt);
    GroupFigures Figures(const std::string& name, const Counts& counts, int units,
                         int firstPass) const;

    Grouping m_grouping;
    std::unordered_map<std::string, std::uint32_t> m_runs;
    std::unordered_map<std::string, std::uint32_t> m_groupIndexes;
    std::unordered_map<std::string, std::uint32_t> m_dayIndexes;
    std::vector<Counts> m_groups;  // by group index
    Counts m_total;
    std::unordered_map<UnitKey, FirstAttempt, UnitKeyHash> m_units;
};

// The report of attempts already gathered.
YieldReport ComputeReport(const std::vector<Attempt>& attempts, const Grouping& grouping);

struct FileNotes {
    std::vector<std::string> tornFiles;  // "FILE: the last N bytes are not a whole line"
    std::string problem;                 // "FILE: line 3: ..." when a file is not a record
};

// Adds the attempts of every file within the query's window to tally, reading each file a part
// at a time. A file that is not a record stops there, with problem set.
FileNotes TallyFiles(const std::vector<std::string>& paths, const ReportQuery& query,
                     ReportTally* tally);

// The report as a table for people, and as the fields of the tool's JSON document.
std::string ReportText(const YieldReport& report);
nlohmann::ordered_json ReportJson(const YieldReport& report);

// The first-pass yield over the days and the failures' Pareto as one SVG document.
std::string ReportSvg(const YieldReport& report);

}  // namespace oskaren::records
