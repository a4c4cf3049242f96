#pragma once

// oskarenctl records init|push|report: the production record in the plant's PostgreSQL.

#include <string>

#include "records/database.h"
#include "tools/oskarenctl/commands.h"

namespace oskaren::ctl {

class Report;

Runner SetupRecords(CLI::App& command);

// Each action in its own file, bound to the action's subcommand.
Runner SetupRecordsInit(CLI::App& action);
Runner SetupRecordsPush(CLI::App& action);
Runner SetupRecordsReport(CLI::App& action);

// The required --to URL of init and push.
void AddDatabaseTarget(CLI::App& action, std::string& url);

// The exit status of a database failure.
int ExitCodeOf(records::DatabaseFailure failure);

// Reports a database failure as a stop of its kind, and gives its exit status.
int DatabaseStopped(const Report& report, const records::DatabaseError& error);

}  // namespace oskaren::ctl
