#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/database.h"
#include "records/report.h"
#include "tools/oskarenctl/commands/records.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/output_file.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct RecordsReportOptions {
    std::vector<std::string> files;
    std::string url;  // --from URL
    std::string since;
    std::string until;
    std::string by;
    std::string svgFile;
};

int UsageStop(Run& run, const std::string& text) {
    run.Reporter().Stopped("usage", text, EXIT_USAGE);
    return EXIT_USAGE;
}

// The query as asked, or nothing (and a complaint).
std::optional<records::ReportQuery> QueryOf(Run& run, const RecordsReportOptions& options) {
    records::ReportQuery query;
    if (!options.by.empty()) {
        const std::optional<records::Grouping> grouping = records::GroupingOf(options.by);
        if (!grouping) {
            UsageStop(run,
                      "--by " + options.by + ": expected day, station, operator, port or tag:KEY");
            return std::nullopt;
        }
        query.grouping = *grouping;
    }
    for (const auto& [text, bound, name] :
         {std::tuple{&options.since, &query.sinceMs, "--since"},
          std::tuple{&options.until, &query.untilMs, "--until"}}) {
        if (text->empty()) {
            continue;
        }
        *bound = records::TimeOf(*text);
        if (!*bound) {
            UsageStop(run, std::string(name) + " " + *text +
                               ": expected a UTC time such as 2027-01-02 or 2027-01-02T08:00Z");
            return std::nullopt;
        }
    }
    return query;
}

int RunRecordsReport(Run& run, const RecordsReportOptions& options) {
    if (options.files.empty() == options.url.empty()) {
        return UsageStop(run, "records report takes record files or --from URL, one of them");
    }
    const std::optional<records::ReportQuery> query = QueryOf(run, options);
    if (!query) {
        return EXIT_USAGE;
    }
    records::ReportTally tally(query->grouping);
    if (!options.url.empty()) {
        records::DatabaseError error;
        std::optional<records::Database> database = records::Database::Connect(options.url, &error);
        if (!database || !database->CheckSchema(&error) ||
            !database->TallyAttempts(*query, &tally, &error)) {
            return DatabaseStopped(run.Reporter(), error);
        }
    } else {
        const records::FileNotes notes = records::TallyFiles(options.files, *query, &tally);
        if (!notes.problem.empty()) {
            run.Reporter().Stopped("file", notes.problem + " (is it a production record?)",
                                   EXIT_BAD_FILE);
            return EXIT_BAD_FILE;
        }
        for (const std::string& torn : notes.tornFiles) {
            run.Reporter().Complain(torn + "; the report counts the lines before them");
        }
    }
    const records::YieldReport report = tally.Finish();
    int code = EXIT_ALL_OK;
    if (!options.svgFile.empty()) {
        std::string why;
        if (!ReplaceFile(options.svgFile, records::ReportSvg(report), false, why)) {
            run.Reporter().Complain("cannot write " + options.svgFile + ": " + why);
            code = EXIT_OUTPUT_FAILED;
        }
    }
    run.Reporter().Answer(code, records::ReportText(report), records::ReportJson(report));
    return code;
}

}  // namespace

Runner SetupRecordsReport(CLI::App& action) {
    const auto options = std::make_shared<RecordsReportOptions>();
    action.add_option("FILE", options->files, "record files written by --log");
    action
        .add_option("--from", options->url,
                    "report from the database instead, a PostgreSQL connection URI (the "
                    "password from ~/.pgpass or PGPASSWORD)")
        ->type_name("URL");
    action.add_option("--since", options->since, "only lines that started at T or later (UTC)")
        ->type_name("T");
    action.add_option("--until", options->until, "only lines that started before T (UTC)")
        ->type_name("T");
    action
        .add_option("--by", options->by,
                    "a row per day, station, operator, port or tag:KEY (the value of --tag KEY)")
        ->type_name("GROUP");
    action
        .add_option("--svg", options->svgFile,
                    "also draw the first-pass yield per day and the failures' Pareto into FILE")
        ->type_name("FILE");
    return [options](Run& run) { return RunRecordsReport(run, *options); };
}

}  // namespace oskaren::ctl
