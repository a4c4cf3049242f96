#pragma once

namespace oskaren::ctl {

// What the exit status tells a script; documented in oskarenctl(1). When ports fail in different
// ways, a port that could not be opened outranks a gateway failure.
inline constexpr int EXIT_ALL_OK = 0;
inline constexpr int EXIT_DIFFERENT = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_BAD_FILE = 3;
inline constexpr int EXIT_NOT_OPENED = 4;
inline constexpr int EXIT_GATEWAY_FAILED = 5;
inline constexpr int EXIT_OUTPUT_FAILED = 6;
// records: the database's failures, each its own status so that a script can tell them apart.
inline constexpr int EXIT_DATABASE_UNREACHABLE = 7;
inline constexpr int EXIT_DATABASE_LOGIN = 8;
inline constexpr int EXIT_DATABASE_SCHEMA = 9;

// Each status with its meaning, as --help lists them.
struct ExitStatus {
    int code;
    const char* meaning;
};
inline constexpr ExitStatus EXIT_STATUSES[] = {
    {EXIT_ALL_OK, "every port succeeded"},
    {EXIT_DIFFERENT, "diff: the gateway holds other settings than the file"},
    {EXIT_USAGE, "usage error; nothing was opened"},
    {EXIT_BAD_FILE,
     "the settings file cannot be read or is not valid; nothing was sent (records: a file is "
     "not a production record, ends in a torn line, or holds a line whose key holds another)"},
    {EXIT_NOT_OPENED, "a port could not be opened (missing, busy, no permission); outranks 5"},
    {EXIT_GATEWAY_FAILED,
     "a gateway failed: no answer, a write refused or not verified, a channel fault"},
    {EXIT_OUTPUT_FAILED,
     "standard output, an output file, the log or the trace could not be written"},
    {EXIT_DATABASE_UNREACHABLE,
     "records: the database was not reached (refused, no such host, time-out) or failed the work"},
    {EXIT_DATABASE_LOGIN, "records: the database turned the login down (password, user)"},
    {EXIT_DATABASE_SCHEMA,
     "records: the database has no records table, or one newer than this tool knows"},
};

}  // namespace oskaren::ctl
