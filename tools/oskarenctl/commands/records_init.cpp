/*
 * Connects to the database at the given URL, has Init prepare the records table and reports the
 * schema version it returns. Either step signals failure with an empty optional and leaves the
 * reason in the shared error, from which DatabaseStopped makes the report and the exit status.
 */
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/database.h"
#include "tools/oskarenctl/commands/records.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct RecordsInitOptions {
    std::string url;  // --to URL
};

int RunRecordsInit(Run& run, const RecordsInitOptions& options) {
    records::DatabaseError error;
    std::optional<records::Database> database = records::Database::Connect(options.url, &error);
    if (!database) {
        return DatabaseStopped(run.Reporter(), error);
    }
    const std::optional<int> version = database->Init(&error);
    if (!version) {
        return DatabaseStopped(run.Reporter(), error);
    }
    run.Reporter().Answer(
        EXIT_ALL_OK,
        "the records table is ready (schema version " + std::to_string(*version) + ")\n",
        {{"schemaVersion", *version}});
    return EXIT_ALL_OK;
}

}  // namespace

Runner SetupRecordsInit(CLI::App& action) {
    // Shared with the runner, since --to is parsed only after this function has returned.
    const auto options = std::make_shared<RecordsInitOptions>();
    AddDatabaseTarget(action, options->url);
    return [options](Run& run) { return RunRecordsInit(run, *options); };
}

}  // namespace oskaren::ctl
