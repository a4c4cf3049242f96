#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/database.h"
#include "records/record_file.h"
#include "tools/oskarenctl/commands/records.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct RecordsPushOptions {
    std::vector<std::string> files;
    std::string url;  // --to URL
};

// The conflicts named in the text; the document lists them all.
constexpr std::size_t CONFLICTS_NAMED = 10;

std::string KeyText(const records::RecordKey& key) {
    return "run " + key.runId + ", port " + (key.port.empty() ? "(none)" : key.port) + ", unit " +
           std::to_string(key.unitNumber) + ", " + key.operation;
}

int RunRecordsPush(Run& run, const RecordsPushOptions& options) {
    if (const std::optional<std::string> problem = records::UrlProblem(options.url)) {
        run.Reporter().Stopped("usage", *problem, EXIT_USAGE);
        return EXIT_USAGE;
    }
    // Every file is read and judged before the database is touched: a file that is not a
    // record stores nothing of any.
    std::vector<records::RecordFileLine> lines;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    std::string text;
    bool torn = false;
    for (const std::string& path : options.files) {
        records::RecordFileRead read = records::ReadRecordFile(path);
        if (!read.problem.empty()) {
            run.Reporter().Stopped(
                "file",
                path + ": " + read.problem + "; nothing was pushed (is it a production record?)",
                EXIT_BAD_FILE);
            return EXIT_BAD_FILE;
        }
        files.push_back(
            {{"file", path}, {"lines", read.lines.size()}, {"tornBytes", read.tornRest.size()}});
        if (!read.tornRest.empty()) {
            torn = true;
            run.Reporter().Complain(path + ": the last " + std::to_string(read.tornRest.size()) +
                                    " bytes are not a whole line (torn when it was written); "
                                    "the lines before them are pushed, they are not");
        }
        for (records::RecordFileLine& line : read.lines) {
            lines.push_back(std::move(line));
        }
    }
    records::DatabaseError error;
    std::optional<records::Database> database = records::Database::Connect(options.url, &error);
    if (!database || !database->CheckSchema(&error)) {
        return DatabaseStopped(run.Reporter(), error);
    }
    records::PushCounts counts;
    if (!database->Push(lines, &counts, &error)) {
        run.Reporter().Complain("stored before the failure: " + std::to_string(counts.stored) +
                                " lines, each batch whole; pushing again sends the rest");
        return DatabaseStopped(run.Reporter(), error);
    }
    nlohmann::ordered_json conflicts = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < counts.conflicts.size(); ++i) {
        const records::RecordKey& key = counts.conflicts[i];
        conflicts.push_back({{"runId", key.runId},
                             {"port", key.port},
                             {"unitNumber", key.unitNumber},
                             {"operation", key.operation}});
        if (i < CONFLICTS_NAMED) {
            run.Reporter().Complain("not pushed: another line is stored under " + KeyText(key));
        }
    }
    const int code = torn || !counts.conflicts.empty() ? EXIT_BAD_FILE : EXIT_ALL_OK;
    text = std::to_string(lines.size()) + " lines: " + std::to_string(counts.stored) + " stored, " +
           std::to_string(counts.alreadyThere) + " already in the database" +
           (counts.conflicts.empty()
                ? std::string()
                : ", " + std::to_string(counts.conflicts.size()) + " refused for their key") +
           "\n";
    run.Reporter().Answer(code, text,
                          {{"files", files},
                           {"stored", counts.stored},
                           {"alreadyThere", counts.alreadyThere},
                           {"conflicts", conflicts}});
    return code;
}

}  // namespace

Runner SetupRecordsPush(CLI::App& action) {
    const auto options = std::make_shared<RecordsPushOptions>();
    action.add_option("FILE", options->files, "record files written by --log")->required();
    action
        .add_option("--to", options->url,
                    "the database as a PostgreSQL connection URI, postgresql://HOST/DATABASE "
                    "(the password from ~/.pgpass or PGPASSWORD)")
        ->type_name("URL")
        ->required();
    return [options](Run& run) { return RunRecordsPush(run, *options); };
}

}  // namespace oskaren::ctl
