/*
 * Turns production record lines into a yield report and writes that report as a text table or as
 * JSON. AttemptOfLine reduces one line to an attempt or skips it, and TallyFiles does this for
 * whole files on several threads, then feeds the attempts to a ReportTally from the calling thread
 * alone. The tally keeps running counters and the first attempt so far of each unit, so Finish can
 * derive the figures at any point without the lines. ReportText and ReportJson work from the
 * finished report. An attempt carries its group's name from the moment it is read, so the tally
 * must be built with the same grouping as the query.
 */
#include "records/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "records/record_file.h"

namespace oskaren::records {
namespace {

// Reads exactly count decimal digits from position at; a sign, a space or a text that ends too
// early fails. The value is written on success alone. In "2027-01-02", position 5 with count 2
// gives 1.
bool Digits(const std::string& text, std::size_t at, std::size_t count, int* value) {
    if (at + count > text.size()) {
        return false;
    }
    int number = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        number = number * 10 + (text[i] - '0');
    }
    *value = number;
    return true;
}

// A missing tag, tags that are no object and a value that is no string all give the empty text, so
// callers need a single test for "has none".
std::string TagOf(const nlohmann::json& line, const std::string& key) {
    const auto tags = line.find("tags");
    if (tags == line.end() || !tags->is_object()) {
        return {};
    }
    const auto value = tags->find(key);
    return value != tags->end() && value->is_string() ? value->get<std::string>() : std::string();
}

std::string TextOf(const nlohmann::json& line, const char* field) {
    const auto value = line.find(field);
    return value != line.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// The day is handed in because the caller has already cut it from the checked start time. An empty
// result means the line has no value for the grouping; such attempts still form a group of their
// own, which ReportText shows as "(none)".
std::string GroupOf(const nlohmann::json& line, const Grouping& grouping, const std::string& day) {
    switch (grouping.by) {
        case GroupBy::Day:
            return day;
        case GroupBy::Station: {
            // A plant names its stations with --tag station=...; without it, the host is one.
            const std::string station = TagOf(line, "station");
            return station.empty() ? TextOf(line, "host") : station;
        }
        case GroupBy::Operator:
            return TagOf(line, "operator");
        case GroupBy::Port:
            return TextOf(line, "port");
        case GroupBy::Tag:
            return TagOf(line, grouping.tagKey);
        case GroupBy::All:
            break;
    }
    return {};
}

// Linear between the closest ranks, over each distinct value and how often it came.
double Quantile(const std::map<double, std::int64_t>& counts, std::int64_t total, double share) {
    // Without this, total - 1 would be -1 and the ranks below would mean nothing.
    if (total == 0) {
        return 0;
    }
    const double rank = share * static_cast<double>(total - 1);
    const auto below = static_cast<std::int64_t>(std::floor(rank));
    // The last rank has no neighbour above it, so it is paired with itself; a single attempt thus
    // yields its own duration for each quartile.
    const std::int64_t above = std::min(below + 1, total - 1);
    double belowValue = 0;
    std::int64_t seen = 0;
    // Walks the values in ascending order, where a value with its count covers the ranks from seen
    // to seen + count - 1. For 10 twice, 20 once and 40 once, the median has rank 1.5: rank 1
    // falls on 10 and rank 2 on 20, so the result is 10 + (20 - 10) * 0.5 = 15.
    for (const auto& [value, count] : counts) {
        if (seen <= below && below < seen + count) {
            belowValue = value;
        }
        if (above < seen + count) {
            return belowValue + (value - belowValue) * (rank - static_cast<double>(below));
        }
        seen += count;
    }
    return belowValue;
}

// A group can hold retests alone and so have no units; the dash stands for a share that does not
// exist, as opposed to 0.0 %.
std::string Percent(int part, int whole) {
    if (whole == 0) {
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
    return text;
}

// A text that fills or exceeds its column still gets one space, so neighbouring columns stay
// apart, though the rest of the row moves right. The width counts bytes.
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

nlohmann::ordered_json FiguresJson(const GroupFigures& figures) {
    nlohmann::ordered_json failures = nlohmann::ordered_json::array();
    for (const ReasonCount& failure : figures.failures) {
        failures.push_back({{"reason", failure.reason}, {"count", failure.count}});
    }
    // The yield is a fraction from 0 to 1 here, not a percentage, and null for a group without
    // units, which keeps it distinct from a yield of 0. The ordered JSON type keeps the fields in
    // the order written.
    return {{"group", figures.group},
            {"units", figures.units},
            {"firstPass", figures.firstPass},
            {"firstPassYield",
             figures.units == 0
                 ? nlohmann::ordered_json(nullptr)
                 : nlohmann::ordered_json(static_cast<double>(figures.firstPass) / figures.units)},
            {"attempts", figures.attempts},
            {"retests", figures.retests},
            {"failedAttempts", figures.failedAttempts},
            {"failures", failures},
            {"cycleMs",
             {{"q1", figures.cycleQ1Ms},
              {"median", figures.cycleMedianMs},
              {"q3", figures.cycleQ3Ms}}}};
}

}  // namespace

std::optional<Grouping> GroupingOf(const std::string& words) {
    static const std::pair<const char*, GroupBy> NAMES[] = {{"day", GroupBy::Day},
                                                            {"station", GroupBy::Station},
                                                            {"operator", GroupBy::Operator},
                                                            {"port", GroupBy::Port}};
    for (const auto& [name, by] : NAMES) {
        if (words == name) {
            return Grouping{by, {}};
        }
    }
    // A bare "tag:" is refused because it names no key. Everything after the first colon is the
    // key, so "tag:a:b" asks for the tag "a:b".
    if (words.starts_with("tag:") && words.size() > 4) {
        return Grouping{GroupBy::Tag, words.substr(4)};
    }
    return std::nullopt;
}

std::optional<std::int64_t> TimeOf(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    // The length is tested before the separators are looked at. Month and day need both digits, so
    // "2027-1-2" is refused.
    if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
        !Digits(text, 5, 2, &month) || text[7] != '-' || !Digits(text, 8, 2, &day)) {
        return std::nullopt;
    }
    std::size_t at = 10;
    // A bare date stops here and means midnight. With a time, hours and minutes are required,
    // seconds and then exactly three digits of milliseconds are optional, and so is the Z; the
    // time is taken as UTC with or without it.
    if (at < text.size()) {
        if (text[at] != 'T' || !Digits(text, at + 1, 2, &hour) || at + 3 >= text.size() ||
            text[at + 3] != ':' || !Digits(text, at + 4, 2, &minute)) {
            return std::nullopt;
        }
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!Digits(text, at + 1, 2, &second)) {
                return std::nullopt;
            }
            at += 3;
            if (at < text.size() && text[at] == '.') {
                if (!Digits(text, at + 1, 3, &milli)) {
                    return std::nullopt;
                }
                at += 4;
            }
        }
        if (at < text.size() && text[at] == 'Z') {
            ++at;
        }
        // Whatever the steps above did not consume makes the whole text invalid, such as a zone
        // offset or a fourth digit of the fraction.
        if (at != text.size()) {
            return std::nullopt;
        }
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    // The calendar check refuses dates such as 30 February. Second 60 is let through for leap
    // seconds and counts as the first second of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const auto days = sys_days(date).time_since_epoch();
    // Whole days since 1970 in milliseconds plus the time of day: 1970-01-02T00:00:01.250Z gives
    // 86400000 + 1000 + 250 = 86401250.
    return duration_cast<milliseconds>(days).count() +
           ((hour * 60 + minute) * 60 + second) * 1000LL + milli;
}

std::optional<Attempt> AttemptOfLine(std::string_view text, const ReportQuery& query,
                                     std::string* why) {
    // Cleared first because callers reuse one string across lines and tell two empty results apart
    // by it: with why empty the line is merely not counted, with why set the file is not a record.
    why->clear();
    // Parsing without exceptions gives a discarded value for text that is not JSON, which
    // KeyOfRecord turns into a reason.
    const nlohmann::json line = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    const std::optional<RecordKey> key = KeyOfRecord(line, why);
    if (!key) {
        return std::nullopt;
    }
    // A unit's attempt is the station's write of it; a run's own lines and any operation this
    // tool does not know are no attempt.
    const auto unit = line.find("unitNumber");
    if (TextOf(line, "command") != "station" || key->operation != "write" ||
        line.contains("kind") || unit == line.end() || !unit->is_number_integer()) {
        return std::nullopt;
    }
    Attempt attempt;
    const std::string start = TextOf(line, "start");
    // Checked after the line is known to be a unit's write, so other record lines may lack a start
    // time. A start that TimeOf cannot read is treated like a missing one.
    const std::optional<std::int64_t> startMs = TimeOf(start);
    if (!startMs) {
        *why = "a station line without a start time";
        return std::nullopt;
    }
    // The window includes since and excludes until, so adjoining windows count an attempt once.
    // Attempts outside it never reach the tally, so a unit's first attempt is its earliest one
    // within the window.
    if ((query.sinceMs && *startMs < *query.sinceMs) ||
        (query.untilMs && *startMs >= *query.untilMs)) {
        return std::nullopt;
    }
    attempt.runId = TextOf(line, "runId");
    attempt.unitNumber = unit->get<std::int64_t>();
    const std::string unitId = TextOf(line, "unitId");
    // The prefixes keep the two ways of naming a unit apart: a scanned id "#17" becomes "id:#17"
    // and cannot merge with unit number 17. Attempts with the same scanned id in a run belong to
    // one unit even when their numbers differ.
    attempt.unit = unitId.empty() ? "#" + std::to_string(attempt.unitNumber) : "id:" + unitId;
    attempt.startMs = *startMs;
    // TimeOf has accepted the text, so its first ten characters are a valid YYYY-MM-DD date.
    attempt.day = start.substr(0, 10);
    attempt.passed = TextOf(line, "result") == "ok";
    if (!attempt.passed) {
        const std::string reason = TextOf(line, "reason");
        attempt.reason = reason.empty() ? TextOf(line, "result") : reason;
    }
    const auto duration = line.find("durationMs");
    attempt.durationMs =
        duration != line.end() && duration->is_number() ? duration->get<double>() : 0;
    attempt.group = GroupOf(line, query.grouping, attempt.day);
    return attempt;
}

FileNotes TallyFiles(const std::vector<std::string>& paths, const ReportQuery& query,
                     ReportTally* tally) {
    // Parts of about a megabyte are judged on several threads at once, a round of them at a
    // time: what is held is a round's lines and attempts, whatever the size of the files.
    constexpr std::size_t PART_BYTES = 1 << 20;
    // The thread count may be reported as 0 when it is unknown; the lower bound still leaves one
    // part to work with.
    const unsigned partCount = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    struct Part {
        std::string text;  // whole lines, each ending in its line break
        std::vector<Attempt> attempts;
        std::string problem;
        std::size_t problemLine = 0;  // within the part, 1 for its first line
        int firstLine = 0;            // the file's number of the part's first line
    };
    std::vector<Part> parts(partCount);
    FileNotes notes;
    for (const std::string& path : paths) {
        RecordLineReader reader(path);
        bool more = true;
        while (more) {
            std::size_t filled = 0;
            for (; filled < parts.size() && more; ++filled) {
                Part& part = parts[filled];
                part.text.clear();
                part.attempts.clear();
                part.problem.clear();
                // Taken before the part reads anything, so that a line number within the part can
                // be turned into one within the file.
                part.firstLine = reader.LineNumber() + 1;
                // The size is tested before a line is added, so a part can exceed the limit by its
                // last line, and lines are not split between parts. A file that ends exactly at a
                // part's limit leaves an empty part behind, which is judged as having no lines.
                while (part.text.size() < PART_BYTES) {
                    const std::optional<std::string_view> line = reader.Next();
                    if (!line) {
                        more = false;
                        break;
                    }
                    // Copied because the reader's view is valid only until the next call of Next.
                    part.text.append(*line);
                    part.text += '\n';
                }
            }
            // Runs on several threads at once, which works without a lock because each call writes
            // to its own part and the query is only read. It stops at the part's first bad line.
            const auto judge = [&query](Part* part) {
                std::string why;
                std::size_t number = 0;
                for (std::size_t at = 0; at < part->text.size();) {
                    const std::size_t end = part->text.find('\n', at);
                    ++number;
                    std::optional<Attempt> attempt = AttemptOfLine(
                        std::string_view(part->text).substr(at, end - at), query, &why);
                    if (!why.empty()) {
                        part->problem = why;
                        part->problemLine = number;
                        return;
                    }
                    if (attempt) {
                        part->attempts.push_back(std::move(*attempt));
                    }
                    at = end + 1;
                }
            };
            std::vector<std::thread> workers;
            for (std::size_t i = 1; i < filled; ++i) {
                workers.emplace_back(judge, &parts[i]);
            }
            // The calling thread judges the first part itself, so a round with a single part
            // starts no thread.
            if (filled > 0) {
                judge(&parts[0]);
            }
            // All workers must be done before the parts are read below or refilled in the next
            // round.
            for (std::thread& worker : workers) {
                worker.join();
            }
            // Parts are taken in the file's order, so the problem reported is the earliest in the
            // file. Attempts of the parts before it are in the tally by then, while those of the
            // bad part are left out.
            for (std::size_t i = 0; i < filled; ++i) {
                const Part& part = parts[i];
                if (!part.problem.empty()) {
                    notes.problem = path + ": line " +
                                    std::to_string(part.firstLine - 1 + part.problemLine) + ": " +
                                    part.problem;
                    return notes;
                }
                for (const Attempt& attempt : part.attempts) {
                    tally->Add(attempt);
                }
            }
        }
        // Comes after the last round, so the lines read before the reader stopped have been
        // tallied. It also has to precede the torn rest, which has a meaning only when the reader
        // ended without a problem.
        if (!reader.Problem().empty()) {
            notes.problem = path + ": " + reader.Problem();
            return notes;
        }
        if (reader.TornRest().size() > 0) {
            notes.tornFiles.push_back(path + ": the last " +
                                      std::to_string(reader.TornRest().size()) +
                                      " bytes are not a whole line");
        }
    }
    return notes;
}

// The grouping kept here only names the report and decides whether groups are listed; Add relies
// on the group already set in the attempt.
ReportTally::ReportTally(Grouping grouping) : m_grouping(std::move(grouping)) {}

std::size_t ReportTally::UnitKeyHash::operator()(const UnitKey& key) const {
    return std::hash<std::string>()(key.unit) ^ (std::hash<std::uint32_t>()(key.run) * 31);
}

std::uint32_t ReportTally::IndexOf(std::unordered_map<std::string, std::uint32_t>* indexes,
                                   const std::string& name) {
    // The size is taken before the insertion, so new names get 0, 1, 2 and so on, and a known name
    // keeps its number. Nothing is removed from these maps, which lets the numbers serve as vector
    // positions.
    return indexes->try_emplace(name, static_cast<std::uint32_t>(indexes->size())).first->second;
}

// Adds exactly one duration per attempt, so attempts equals the sum of the duration counts, which
// Quantile needs as its total.
void ReportTally::Count(Counts* counts, const Attempt& attempt) {
    ++counts->attempts;
    if (!attempt.passed) {
        ++counts->failedAttempts;
        ++counts->failures[attempt.reason];
    }
    ++counts->durations[attempt.durationMs];
}

void ReportTally::Add(const Attempt& attempt) {
    const std::uint32_t group = IndexOf(&m_groupIndexes, attempt.group);
    // Indexes are handed out without gaps, so an index equal to the size means a new group, and
    // its counters must exist before they are counted into.
    if (group == m_groups.size()) {
        m_groups.emplace_back();
    }
    Count(&m_groups[group], attempt);
    Count(&m_total, attempt);
    const FirstAttempt candidate{attempt.startMs, attempt.unitNumber, group,
                                 IndexOf(&m_dayIndexes, attempt.day), attempt.passed};
    const auto [it, added] =
        m_units.try_emplace(UnitKey{IndexOf(&m_runs, attempt.runId), attempt.unit}, candidate);
    // The earliest attempt is the first, whatever order the lines come in; of two at the same
    // moment the failed one, so that every order gives the same answer.
    FirstAttempt& first = it->second;
    // At equal start times the lower unit number comes first, and at equal numbers a failed
    // attempt precedes a passed one, since false sorts before true. The whole entry is replaced,
    // so the unit moves to the group and day of the earlier attempt.
    if (!added && std::tuple(candidate.startMs, candidate.unitNumber, candidate.passed) <
                      std::tuple(first.startMs, first.unitNumber, first.passed)) {
        first = candidate;
    }
}

GroupFigures ReportTally::Figures(const std::string& name, const Counts& counts, int units,
                                  int firstPass) const {
    GroupFigures figures;
    figures.group = name;
    figures.units = units;
    figures.firstPass = firstPass;
    figures.attempts = counts.attempts;
    // Units are those whose first attempt lies in this group, so this cannot go negative. A unit
    // first tried in group A and again in B gives A one unit and no retest, and B no unit and one
    // retest.
    figures.retests = counts.attempts - units;
    figures.failedAttempts = counts.failedAttempts;
    for (const auto& [reason, count] : counts.failures) {
        figures.failures.push_back({reason, count});
    }
    // The map delivers the reasons in alphabetical order, and the stable sort keeps that order
    // among equal counts.
    std::stable_sort(figures.failures.begin(), figures.failures.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.count > b.count; });
    figures.cycleQ1Ms = Quantile(counts.durations, counts.attempts, 0.25);
    figures.cycleMedianMs = Quantile(counts.durations, counts.attempts, 0.5);
    figures.cycleQ3Ms = Quantile(counts.durations, counts.attempts, 0.75);
    return figures;
}

// Changes nothing in the tally, so more attempts can be added afterwards and a new report taken.
YieldReport ReportTally::Finish() const {
    std::vector<int> groupUnits(m_groups.size(), 0);
    std::vector<int> groupFirstPass(m_groups.size(), 0);
    std::vector<DayYield> dayYields(m_dayIndexes.size());
    for (const auto& [day, index] : m_dayIndexes) {
        dayYields[index].day = day;
    }
    // Each unit is counted once, in the group and day of its first attempt. This has to wait until
    // now because a later line may still bring an earlier attempt.
    for (const auto& [key, first] : m_units) {
        ++groupUnits[first.group];
        ++dayYields[first.day].units;
        if (first.passed) {
            ++groupFirstPass[first.group];
            ++dayYields[first.day].firstPass;
        }
    }
    YieldReport report;
    switch (m_grouping.by) {
        case GroupBy::All:
            report.groupedBy = "all";
            break;
        case GroupBy::Day:
            report.groupedBy = "day";
            break;
        case GroupBy::Station:
            report.groupedBy = "station";
            break;
        case GroupBy::Operator:
            report.groupedBy = "operator";
            break;
        case GroupBy::Port:
            report.groupedBy = "port";
            break;
        case GroupBy::Tag:
            report.groupedBy = "tag:" + m_grouping.tagKey;
            break;
    }
    if (m_grouping.by != GroupBy::All) {
        // The index map has no order of its own; copying it into a sorted map lists the groups by
        // name.
        const std::map<std::string, std::uint32_t> byName(m_groupIndexes.begin(),
                                                          m_groupIndexes.end());
        for (const auto& [name, index] : byName) {
            report.groups.push_back(
                Figures(name, m_groups[index], groupUnits[index], groupFirstPass[index]));
        }
    }
    const auto units = static_cast<int>(m_units.size());
    int firstPass = 0;
    for (const int count : groupFirstPass) {
        firstPass += count;
    }
    report.total = Figures("all", m_total, units, firstPass);
    // Sorting comes last because until here a day's position is its index. Dates written as
    // YYYY-MM-DD sort by time when compared as text.
    std::sort(dayYields.begin(), dayYields.end(),
              [](const DayYield& a, const DayYield& b) { return a.day < b.day; });
    for (const DayYield& day : dayYields) {
        // A day that only holds retests has no unit of its own.
        if (day.units > 0) {
            report.days.push_back(day);
        }
    }
    return report;
}

// Shares the tally with TallyFiles, so the same attempts give the same figures by either way. The
// attempts' group must have been filled for this very grouping.
YieldReport ComputeReport(const std::vector<Attempt>& attempts, const Grouping& grouping) {
    ReportTally tally(grouping);
    for (const Attempt& attempt : attempts) {
        tally.Add(attempt);
    }
    return tally.Finish();
}

std::string ReportText(const YieldReport& report) {
    constexpr std::size_t GROUP_WIDTH = 22;
    // The heading's column widths match the padding of the rows below (7, 12, 9, 9, 8, then 9
    // blanks under "cycle s: ", 7 and 8), so both have to change together.
    std::string text = Padded(report.groupedBy == "all" ? "" : report.groupedBy, GROUP_WIDTH) +
                       "units  first pass  yield    retests  failed  cycle s: q1     median  q3\n";
    std::vector<const GroupFigures*> rows;
    for (const GroupFigures& group : report.groups) {
        rows.push_back(&group);
    }
    rows.push_back(&report.total);
    for (const GroupFigures* row : rows) {
        text += Padded(row->group.empty() ? "(none)" : row->group, GROUP_WIDTH) +
                Padded(std::to_string(row->units), 7) + Padded(std::to_string(row->firstPass), 12) +
                Padded(Percent(row->firstPass, row->units), 9) +
                Padded(std::to_string(row->retests), 9) +
                Padded(std::to_string(row->failedAttempts), 8) + "         " +
                Padded(Seconds(row->cycleQ1Ms), 7) + Padded(Seconds(row->cycleMedianMs), 8) +
                Seconds(row->cycleQ3Ms) + "\n";
    }
    text += "failures by reason:";
    if (report.total.failures.empty()) {
        return text + " none\n";
    }
    text += "\n";
    int cumulative = 0;
    for (const ReasonCount& failure : report.total.failures) {
        // The counts are summed, not the rounded percentages, so the last row comes to 100.0 %.
        // Three failures of one reason and one of another show 75.0 % and then 100.0 %.
        cumulative += failure.count;
        text += "  " + Padded(failure.reason, GROUP_WIDTH) +
                Padded(std::to_string(failure.count), 7) +
                Padded(Percent(failure.count, report.total.failedAttempts), 9) + "cumulative " +
                Percent(cumulative, report.total.failedAttempts) + "\n";
    }
    return text;
}

// The total stands in its own field rather than among the groups, so a reader that adds up the
// groups does not count it twice.
nlohmann::ordered_json ReportJson(const YieldReport& report) {
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const GroupFigures& group : report.groups) {
        groups.push_back(FiguresJson(group));
    }
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    for (const DayYield& day : report.days) {
        days.push_back({{"day", day.day}, {"units", day.units}, {"firstPass", day.firstPass}});
    }
    return {{"groupedBy", report.groupedBy},
            {"groups", groups},
            {"total", FiguresJson(report.total)},
            {"days", days}};
}

}  // namespace oskaren::records
