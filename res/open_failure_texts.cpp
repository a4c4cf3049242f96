/*
 * Finds the message template for a failed port opening by searching a small table from the top.
 * The result points to a constant that lives as long as the program, so nobody frees it, and its
 * places such as {port} and {device} are still to be filled in.
 */
#include "res/open_failure_texts.h"

#include "res/texts.h"

namespace oskaren::res {
namespace {

using platform::OpenFailureCase;

struct CaseText {
    OpenFailureCase failure;
    const char* text;
};

// A lack of descriptors is, to the window's user, one more reason the system gives.
constexpr CaseText OPEN_FAILURE_TEXTS[] = {
    {OpenFailureCase::NoDevice, kOpenFailureNoDevice},
    {OpenFailureCase::Missing, kOpenFailureMissing},
    {OpenFailureCase::Locked, kOpenFailureLocked},
    {OpenFailureCase::LockedBy, kOpenFailureLockedBy},
    {OpenFailureCase::Busy, kOpenFailureBusy},
    {OpenFailureCase::BusyBy, kOpenFailureBusyBy},
    {OpenFailureCase::OwnerOnly, kOpenFailureOwnerOnly},
    {OpenFailureCase::NoPermission, kOpenFailureNoPermission},
    {OpenFailureCase::NoPermissionYet, kOpenFailureNoPermissionYet},
    {OpenFailureCase::NoPermissionForGroup, kOpenFailureNoPermissionForGroup},
    {OpenFailureCase::NotSerial, kOpenFailureNotSerial},
    {OpenFailureCase::NoDescriptors, kOpenFailureOther},
    {OpenFailureCase::LineRefused, OPEN_FAILURE_LINE_REFUSED},
    {OpenFailureCase::Other, kOpenFailureOther},
};

}  // namespace

// A case without a row falls back to the general text, so the result is never null.
const char* OpenFailureText(OpenFailureCase failure) {
    for (const CaseText& entry : OPEN_FAILURE_TEXTS) {
        if (entry.failure == failure) {
            return entry.text;
        }
    }
    return kOpenFailureOther;
}

}  // namespace oskaren::res
