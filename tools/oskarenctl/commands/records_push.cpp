/*
 * Sends the lines of record files to the database in two passes over the files. The first pass
 * checks that every whole line has a readable key and counts the lines, without connecting. The
 * second reads the same number of lines again, collects them into parts that may span files, and
 * pushes each part. Counts and conflicts add up over all parts and make the final answer, while a
 * failure on the way leaves the parts already pushed in place.
 */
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

// An empty port is written out, so a key may read "run R1, port (none), unit 7, write".
std::string KeyText(const records::RecordKey& key) {
    return "run " + key.runId + ", port " + (key.port.empty() ? "(none)" : key.port) + ", unit " +
           std::to_string(key.unitNumber) + ", " + key.operation;
}

// Lines read and pushed at a time, batches of a transaction each.
constexpr std::size_t PUSH_PART_LINES = 10 * records::PUSH_BATCH_LINES;

int PushStopped(Run& run, const records::PushCounts& counts, const records::DatabaseError& error) {
    run.Reporter().Complain("stored before the failure: " + std::to_string(counts.stored) +
                            " lines, each batch whole; pushing again sends the rest");
    return DatabaseStopped(run.Reporter(), error);
}

int RunRecordsPush(Run& run, const RecordsPushOptions& options) {
    // The URL is judged before the files, so a mistyped one is reported without first reading
    // through long records.
    if (const std::optional<std::string> problem = records::UrlProblem(options.url)) {
        run.Reporter().Stopped("usage", *problem, EXIT_USAGE);
        return EXIT_USAGE;
    }
    // Every file is read and judged before the database is touched: a file that is not a
    // record stores nothing of any. Only counts are kept; the lines are read again to be sent.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    // Entry i belongs to options.files[i]; the second pass uses it as its limit for that file.
    std::vector<std::size_t> wholeLines;
    std::size_t lineCount = 0;
    bool torn = false;
    for (const std::string& path : options.files) {
        records::RecordLineReader reader(path);
        std::string problem;
        while (const std::optional<std::string_view> line = reader.Next()) {
            if (!records::KeyOfLine(*line, &problem)) {
                problem = "line " + std::to_string(reader.LineNumber()) + ": " + problem;
                break;
            }
        }
        // Next also returns nothing when reading fails, so the end of the loop alone does not
        // prove that the file was read to its end. A bad key's message is kept in preference to
        // the reader's.
        if (problem.empty()) {
            problem = reader.Problem();
        }
        if (!problem.empty()) {
            run.Reporter().Stopped(
                "file", path + ": " + problem + "; nothing was pushed (is it a production record?)",
                EXIT_BAD_FILE);
            return EXIT_BAD_FILE;
        }
        // No bad key was met, so the reader's line number is now the count of whole lines. A torn
        // rest is measured apart in bytes and is not among them.
        const auto lines = static_cast<std::size_t>(reader.LineNumber());
        wholeLines.push_back(lines);
        lineCount += lines;
        const std::size_t tornBytes = reader.TornRest().size();
        files.push_back({{"file", path}, {"lines", lines}, {"tornBytes", tornBytes}});
        if (tornBytes > 0) {
            torn = true;
            run.Reporter().Complain(path + ": the last " + std::to_string(tornBytes) +
                                    " bytes are not a whole line (torn when it was written); "
                                    "the lines before them are pushed, they are not");
        }
    }
    records::DatabaseError error;
    std::optional<records::Database> database = records::Database::Connect(options.url, &error);
    // The order of the two tests matters: CheckSchema may be called only on a connected database.
    // Whichever fails has set the error.
    if (!database || !database->CheckSchema(&error)) {
        return DatabaseStopped(run.Reporter(), error);
    }
    // The lines go a part at a time, as many as were judged: a station may still be writing.
    records::PushCounts counts;
    std::vector<records::RecordFileLine> part;
    // Empties the part whether or not the push succeeded; both callers end the run on failure, so
    // the lines are not needed again. After a success the cleared part takes the next lines.
    const auto pushPart = [&] {
        const bool pushed = database->Push(part, &counts, &error);
        part.clear();
        return pushed;
    };
    for (std::size_t file = 0; file < options.files.size(); ++file) {
        records::RecordLineReader reader(options.files[file]);
        std::string why;
        // If 100 lines were counted and the file now has 103, the first 100 are sent and the rest
        // wait for another push. If it now has 90, the 91st read gives nothing and the run stops
        // as changed.
        for (std::size_t i = 0; i < wholeLines[file]; ++i) {
            const std::optional<std::string_view> line = reader.Next();
            std::optional<records::RecordKey> key =
                line ? records::KeyOfLine(*line, &why) : std::nullopt;
            // Lines collected in the part but not yet pushed are dropped here, while earlier parts
            // remain stored.
            if (!key) {
                run.Reporter().Stopped("file",
                                       options.files[file] +
                                           ": changed while it was pushed; pushing again sends "
                                           "the rest",
                                       EXIT_BAD_FILE);
                return EXIT_BAD_FILE;
            }
            // The text is copied because the part can outlast this file's reader, which the view
            // comes from.
            part.push_back({std::string(*line), std::move(*key), reader.LineNumber()});
            // With batches of B lines a part is 10B, so 25B lines make two pushes here and leave
            // 5B for the push after the loops.
            if (part.size() == PUSH_PART_LINES && !pushPart()) {
                return PushStopped(run, counts, error);
            }
        }
    }
    if (!part.empty() && !pushPart()) {
        return PushStopped(run, counts, error);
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
    // A torn end or a conflict gives EXIT_BAD_FILE although the other lines were stored, so a
    // script can tell that something was left out.
    const int code = torn || !counts.conflicts.empty() ? EXIT_BAD_FILE : EXIT_ALL_OK;
    const std::string text =
        std::to_string(lineCount) + " lines: " + std::to_string(counts.stored) + " stored, " +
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
    // The runner shares these options, which parsing fills only after this function has returned.
    const auto options = std::make_shared<RecordsPushOptions>();
    action.add_option("FILE", options->files, "record files written by --log")->required();
    AddDatabaseTarget(action, options->url);
    return [options](Run& run) { return RunRecordsPush(run, *options); };
}

}  // namespace oskaren::ctl
