/*
 * Turns a failed open into one English sentence. The failure is sorted into a case, the case picks
 * a template, the permission cases get a shared opening, and res::FillIn then puts in the device,
 * lock, group and error. Every template ends in a full stop, which DescribeNotOpened in
 * port_jobs.cpp cuts off a busy port's sentence to append the holders.
 */
#include "line/ports/open_failure_words.h"

#include <system_error>

#include "platform/serial/open_failure_case.h"
#include "res/texts.h"

namespace oskaren::line {
namespace {

using platform::OpenFailureCase;

struct CaseWords {
    OpenFailureCase failure;
    const char* words;  // for res::FillIn: {device}, {lock}, {maker}, {group}, {error}, {reason}
};

// Opens the sentences whose table entries start in lower case, giving "No permission to open
// /dev/ttyUSB0: only its owner may open it."
constexpr const char* NO_PERMISSION = "No permission to open {device}: ";

// The tool speaks the shell's language (English), unlike the window, from the same cases.
constexpr CaseWords OPEN_FAILURE_WORDS[] = {
    {OpenFailureCase::Missing, "{device} does not exist (is the adapter plugged in?)."},
    {OpenFailureCase::Locked, "{device} is locked by {lock}{maker}, which names no process."},
    {OpenFailureCase::LockedBy, "{device} is locked by {lock}{maker}."},
    {OpenFailureCase::Busy, "{device} is in use by another program."},
    {OpenFailureCase::BusyBy, "{device} is in use by another program."},
    {OpenFailureCase::OwnerOnly, "only its owner may open it."},
    {OpenFailureCase::NoPermission,
     "join the {group} group (sudo usermod -aG {group} $USER), then log out and in again."},
    {OpenFailureCase::NoPermissionYet,
     "you are in the {group} group, but this session started before you joined it: log out "
     "and in again."},
    {OpenFailureCase::NoPermissionForGroup,
     "the device belongs to the {group} group, which you are in, yet the open was refused."},
    {OpenFailureCase::NotSerial, "{device} is not a serial device."},
    {OpenFailureCase::NoDescriptors,
     "{device} could not be opened: too many open files (see ulimit -n)."},
    {OpenFailureCase::LineRefused,
     "{device} did not take the line settings (9600 baud, 8 data bits, no parity, 1 stop bit, "
     "raw){reason}."},
};

// A case whose words lean on NO_PERMISSION must be listed here as well as in the table, or its
// sentence starts midway and names no device.
bool IsPermission(OpenFailureCase failure) {
    return failure == OpenFailureCase::OwnerOnly || failure == OpenFailureCase::NoPermission ||
           failure == OpenFailureCase::NoPermissionYet ||
           failure == OpenFailureCase::NoPermissionForGroup;
}

}  // namespace

std::string DescribeOpenFailure(const platform::SerialOpenResult& failure) {
    const OpenFailureCase which = platform::ClassifyOpenFailure(failure);
    // Kept when the table has no entry for the case.
    const char* words = "{device} could not be opened: {error}.";
    for (const CaseWords& entry : OPEN_FAILURE_WORDS) {
        if (entry.failure == which) {
            words = entry.words;
        }
    }
    const std::string error = failure.error != 0 ? std::generic_category().message(failure.error)
                                                 : std::string("unknown error");
    // The opening is joined on before FillIn runs, since it holds {device} too.
    const std::string text = (IsPermission(which) ? std::string(NO_PERMISSION) : "") + words;
    // Whose lock it is tells the user whom to ask.
    const std::string maker = failure.lockOwner.empty() ? "" : ", made by " + failure.lockOwner;
    // With error 0, {error} still needs words but {reason} vanishes: the line settings sentence
    // then ends "raw).", where error 5 gives "raw): Input/output error."
    const std::string reason = failure.error != 0 ? ": " + error : "";
    return res::FillIn(text, {{"device", failure.device},
                              {"lock", failure.lockFile},
                              {"maker", maker},
                              {"group", platform::GroupToJoin(failure.group)},
                              {"error", error},
                              {"reason", reason}});
}

}  // namespace oskaren::line
