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

// Linear between the closest ranks, over sorted values.
double Quantile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    const double rank = share * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
}

struct GroupTally {
    GroupFigures figures;
    std::map<std::string, int> failures;
    std::vector<double> durations;
};

GroupFigures Finished(GroupTally& tally) {
    GroupFigures figures = tally.figures;
    for (const auto& [reason, count] : tally.failures) {
        figures.failures.push_back({reason, count});
    }
    std::stable_sort(figures.failures.begin(), figures.failures.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.count > b.count; });
    std::sort(tally.durations.begin(), tally.durations.end());
    figures.cycleQ1Ms = Quantile(tally.durations, 0.25);
    figures.cycleMedianMs = Quantile(tally.durations, 0.5);
    figures.cycleQ3Ms = Quantile(tally.durations, 0.75);
    return figures;
}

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

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

nlohmann::ordered_json FiguresJson(const GroupFigures& figures) {
    nlohmann::ordered_json failures = nlohmann::ordered_json::array();
    for (const ReasonCount& failure : figures.failures) {
        failures.push_back({{"reason", failure.reason}, {"count", failure.count}});
    }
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

void AttemptsOfText(const std::string& text, std::size_t from, std::size_t to,
                    const ReportQuery& query, std::vector<Attempt>* attempts, std::string* problem,
                    int* problemLine) {
    int number = 0;
    std::string why;
    for (std::size_t at = from; at < to;) {
        const std::size_t end = text.find('\n', at);
        ++number;
        std::optional<Attempt> attempt = AttemptOfLine(text.substr(at, end - at), query, &why);
        if (!why.empty()) {
            *problem = why;
            *problemLine = number;
            return;
        }
        if (attempt) {
            attempts->push_back(std::move(*attempt));
        }
        at = end + 1;
    }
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
    if (words.starts_with("tag:") && words.size() > 4) {
        return Grouping{GroupBy::Tag, words.substr(4)};
    }
    return std::nullopt;
}

std::optional<std::int64_t> TimeOf(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
        !Digits(text, 5, 2, &month) || text[7] != '-' || !Digits(text, 8, 2, &day)) {
        return std::nullopt;
    }
    std::size_t at = 10;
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
        if (at != text.size()) {
            return std::nullopt;
        }
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const auto days = sys_days(date).time_since_epoch();
    return duration_cast<milliseconds>(days).count() +
           ((hour * 60 + minute) * 60 + second) * 1000LL + milli;
}

std::optional<Attempt> AttemptOfLine(const std::string& text, const ReportQuery& query,
                                     std::string* why) {
    why->clear();
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!KeyOfRecord(line, why)) {
        return std::nullopt;
    }
    const auto unit = line.find("unitNumber");
    if (TextOf(line, "command") != "station" || unit == line.end() || !unit->is_number_integer()) {
        return std::nullopt;
    }
    Attempt attempt;
    const std::string start = TextOf(line, "start");
    const std::optional<std::int64_t> startMs = TimeOf(start);
    if (!startMs) {
        *why = "a station line without a start time";
        return std::nullopt;
    }
    if ((query.sinceMs && *startMs < *query.sinceMs) ||
        (query.untilMs && *startMs >= *query.untilMs)) {
        return std::nullopt;
    }
    attempt.runId = TextOf(line, "runId");
    attempt.unitNumber = unit->get<std::int64_t>();
    const std::string unitId = TextOf(line, "unitId");
    attempt.unit = unitId.empty() ? "#" + std::to_string(attempt.unitNumber) : "id:" + unitId;
    attempt.startMs = *startMs;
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

FileAttempts AttemptsOfFiles(const std::vector<std::string>& paths, const ReportQuery& query) {
    FileAttempts result;
    for (const std::string& path : paths) {
        std::string text;
        {
            // Read as text only; the lines are judged below, several parts at once.
            FILE* file = std::fopen(path.c_str(), "rbe");
            if (file == nullptr) {
                result.problem = path + ": cannot read it";
                return result;
            }
            char buffer[1 << 16];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                text.append(buffer, got);
            }
            const bool failed = std::ferror(file) != 0;
            std::fclose(file);
            if (failed) {
                result.problem = path + ": cannot read it";
                return result;
            }
        }
        const std::size_t wholeEnd =
            text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
        if (wholeEnd < text.size()) {
            result.tornFiles.push_back(path + ": the last " +
                                       std::to_string(text.size() - wholeEnd) +
                                       " bytes are not a whole line");
        }
        // The whole lines in parts of about equal size, each cut at a line break.
        constexpr std::size_t ONE_PART_BYTES = 1 << 20;
        const unsigned partCount = wholeEnd > ONE_PART_BYTES
                                       ? std::clamp(std::thread::hardware_concurrency(), 1U, 8U)
                                       : 1U;
        std::vector<std::size_t> cuts{0};
        for (unsigned part = 1; part < partCount; ++part) {
            std::size_t cut = text.find('\n', wholeEnd * part / partCount);
            cut = cut == std::string::npos || cut + 1 > wholeEnd ? wholeEnd : cut + 1;
            cuts.push_back(std::max(cut, cuts.back()));
        }
        cuts.push_back(wholeEnd);
        const std::size_t parts = cuts.size() - 1;
        std::vector<std::vector<Attempt>> found(parts);
        std::vector<std::string> problems(parts);
        std::vector<int> problemLines(parts, 0);
        std::vector<std::thread> workers;
        for (std::size_t part = 0; part < parts; ++part) {
            workers.emplace_back([&, part] {
                AttemptsOfText(text, cuts[part], cuts[part + 1], query, &found[part],
                               &problems[part], &problemLines[part]);
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        for (std::size_t part = 0; part < parts; ++part) {
            if (!problems[part].empty()) {
                const auto before =
                    std::count(text.begin(), text.begin() + static_cast<long>(cuts[part]), '\n');
                result.problem = path + ": line " + std::to_string(before + problemLines[part]) +
                                 ": " + problems[part];
                return result;
            }
            std::move(found[part].begin(), found[part].end(), std::back_inserter(result.attempts));
        }
    }
    return result;
}

YieldReport ComputeReport(std::vector<Attempt> attempts, const Grouping& grouping) {
    // Each unit's attempts together, its first first.
    std::sort(attempts.begin(), attempts.end(), [](const Attempt& a, const Attempt& b) {
        return std::tie(a.runId, a.unit, a.startMs, a.unitNumber) <
               std::tie(b.runId, b.unit, b.startMs, b.unitNumber);
    });
    std::map<std::string, GroupTally> groups;
    GroupTally total;
    std::map<std::string, DayYield> days;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const Attempt& attempt = attempts[i];
        const bool first = i == 0 || attempts[i - 1].runId != attempt.runId ||
                           attempts[i - 1].unit != attempt.unit;
        GroupTally& group = groups[attempt.group];
        for (GroupTally* tally : {&group, &total}) {
            GroupFigures& figures = tally->figures;
            ++figures.attempts;
            if (first) {
                ++figures.units;
                figures.firstPass += attempt.passed ? 1 : 0;
            } else {
                ++figures.retests;
            }
            if (!attempt.passed) {
                ++figures.failedAttempts;
                ++tally->failures[attempt.reason];
            }
            tally->durations.push_back(attempt.durationMs);
        }
        if (first) {
            DayYield& day = days[attempt.day];
            day.day = attempt.day;
            ++day.units;
            day.firstPass += attempt.passed ? 1 : 0;
        }
    }
    YieldReport report;
    switch (grouping.by) {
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
            report.groupedBy = "tag:" + grouping.tagKey;
            break;
    }
    if (grouping.by != GroupBy::All) {
        for (auto& [name, tally] : groups) {
            tally.figures.group = name;
            report.groups.push_back(Finished(tally));
        }
    }
    total.figures.group = "all";
    report.total = Finished(total);
    for (const auto& [name, day] : days) {
        report.days.push_back(day);
    }
    return report;
}

std::string ReportText(const YieldReport& report) {
    constexpr std::size_t GROUP_WIDTH = 22;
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
        cumulative += failure.count;
        text += "  " + Padded(failure.reason, GROUP_WIDTH) +
                Padded(std::to_string(failure.count), 7) +
                Padded(Percent(failure.count, report.total.failedAttempts), 9) + "cumulative " +
                Percent(cumulative, report.total.failedAttempts) + "\n";
    }
    return text;
}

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
