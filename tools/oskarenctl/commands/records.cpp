/*
 * Offers the init, push and report actions under one command and turns database failures into
 * reports and exit statuses. All three actions are set up before parsing, and the callback of the
 * one named on the command line puts its runner into a shared slot. The runner returned for the
 * whole command calls whatever that slot holds.
 */
#include "tools/oskarenctl/commands/records.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/report.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {

int ExitCodeOf(records::DatabaseFailure failure) {
    switch (failure) {
        case records::DatabaseFailure::Url:
            return EXIT_USAGE;
        case records::DatabaseFailure::Authentication:
            return EXIT_DATABASE_LOGIN;
        case records::DatabaseFailure::Schema:
            return EXIT_DATABASE_SCHEMA;
        case records::DatabaseFailure::Data:
            return EXIT_BAD_FILE;
        // These two share the status returned after the switch, as does any failure without a case
        // of its own.
        case records::DatabaseFailure::Refused:
        case records::DatabaseFailure::Statement:
            break;
    }
    return EXIT_DATABASE_UNREACHABLE;
}

int DatabaseStopped(const Report& report, const records::DatabaseError& error) {
    const int code = ExitCodeOf(error.failure);
    report.Stopped(records::FailureWord(error.failure), error.message, code);
    return code;
}

Runner SetupRecords(CLI::App& command) {
    command.require_subcommand(1);
    const auto chosen = std::make_shared<Runner>();
    const auto add = [&](const char* name, const char* help, Runner (*setup)(CLI::App&)) {
        CLI::App* action = command.add_subcommand(name, help);
        Runner run = setup(*action);
        // The runner is copied into the callback because the local one is gone by the time parsing
        // calls it.
        action->callback([chosen, run] { *chosen = run; });
    };
    add("init", "create the records table in a PostgreSQL database, or migrate an older one",
        SetupRecordsInit);
    add("push", "send every record line not yet in the database, each once", SetupRecordsPush);
    add("report",
        "first-pass yield, retests, failures by reason and cycle times, from record files or "
        "the database",
        SetupRecordsReport);
    // The slot holds an empty Runner until a callback has run; requiring one subcommand is what
    // guarantees it is filled by now.
    return [chosen](Run& run) { return (*chosen)(run); };
}

void AddDatabaseTarget(CLI::App& action, std::string& url) {
    action
        .add_option("--to", url,
                    "the database as a PostgreSQL connection URI, postgresql://HOST/DATABASE "
                    "(the password from ~/.pgpass or PGPASSWORD)")
        ->type_name("URL")
        ->required();
}

}  // namespace oskaren::ctl
