/*
 * Holds the static table of commands and runs the one that was chosen. Each row ties a command's
 * name and help to the word the log uses and to the setup function that adds its options and
 * returns its runner. RunCommand opens the log and the trace before it calls that runner, then
 * passes the runner's status through the closing of the records. WindowDefaults builds the default
 * settings by way of the form, without any window.
 */
#include "tools/oskarenctl/commands.h"

#include "link/exchange_record.h"
#include "model/config_form.h"
#include "model/hex_text.h"
#include "tools/oskarenctl/command_line.h"
#include "tools/oskarenctl/commands/btr.h"
#include "tools/oskarenctl/commands/clone.h"
#include "tools/oskarenctl/commands/defaults.h"
#include "tools/oskarenctl/commands/diff.h"
#include "tools/oskarenctl/commands/filter.h"
#include "tools/oskarenctl/commands/ports.h"
#include "tools/oskarenctl/commands/probe.h"
#include "tools/oskarenctl/commands/read.h"
#include "tools/oskarenctl/commands/records.h"
#include "tools/oskarenctl/commands/self_test.h"
#include "tools/oskarenctl/commands/station.h"
#include "tools/oskarenctl/commands/write.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

// The form is filled by SetDefaults alone: there are no controls to pull, and its texts are well
// formed, so no byte is ever rejected.
struct NoControls : HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(FormText, int) override {}
    void ShowNoSelection(FormIndex) override {}
};

// The array is constexpr, so the ExchangeName calls must be constant expressions too. write, clone
// and station share the word for WriteParams, so the logged operation alone does not tell which of
// them ran.
constexpr CommandRow COMMANDS[] = {
    {"ports", "",
     "list what each COMn stands for: device, by-id name, USB product and serial number, "
     "virtual or not, and who holds it",
     "", SetupPorts},
    {"probe", "", "check that a gateway answers on each port", ExchangeName(ExchangeKind::Probe),
     SetupProbe},
    {"self-test", "selftest", "run each gateway's channel self-test",
     ExchangeName(ExchangeKind::SelfTest), SetupSelfTest},
    {"read", "", "read a gateway's settings into a settings file",
     ExchangeName(ExchangeKind::ReadParams), SetupRead},
    {"write", "", "write a settings file to each gateway, reading it back to verify",
     ExchangeName(ExchangeKind::WriteParams), SetupWrite},
    {"diff", "", "show, field by field, what differs between a settings file and a gateway", "diff",
     SetupDiff},
    // Logs its source as "read" and its targets as "write".
    {"clone", "", "read one gateway and write its settings to the others, verifying each",
     ExchangeName(ExchangeKind::WriteParams), SetupClone},
    {"defaults", "", "the window's default configuration as a settings file", "", SetupDefaults},
    {"btr", "",
     "list the BTR0/BTR1 pairs of the 16 MHz controller that give a bit rate, best first, or "
     "decode a pair",
     "", SetupBtr},
    {"filter", "", "explain an acceptance code and mask, or make one for a set of identifiers", "",
     SetupFilter},
    {"station", "",
     "configure unit after unit on each fixture port: wait for a unit, write with verify, "
     "report PASS or FAIL, wait until it is gone",
     ExchangeName(ExchangeKind::WriteParams), SetupStation},
    {"records", "",
     "the production record in the plant's PostgreSQL: create its table, push record files "
     "into it, and report yields from either",
     "", SetupRecords},
};

}  // namespace

// The span refers to an array of static storage, so rows and pointers to them stay valid for the
// whole run.
std::span<const CommandRow> CommandTable() {
    return COMMANDS;
}

GatewaySettings WindowDefaults() {
    ConfigForm form;
    form.SetDefaults();
    NoControls hooks;
    // Packs the form and unpacks the result, so the defaults take the same conversion as a write.
    // value() relies on the default texts converting without an error.
    return UnpackParamBlock(BuildWriteBlock(form, hooks).block.value());
}

int RunCommand(const Invocation& invocation) {
    Run run(invocation.globals, *invocation.command);
    // A log that cannot be opened ends the command before its runner starts; the trace is then not
    // tried.
    if (!run.OpenLog() || !run.OpenTrace()) {
        return EXIT_OUTPUT_FAILED;
    }
    // EndRecords takes the runner's status and has the last word on the exit status.
    return run.EndRecords(invocation.run(run));
}

}  // namespace oskaren::ctl
