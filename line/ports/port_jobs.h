#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "line/ports/port_lookup.h"
#include "line/settings/settings_file.h"
#include "link/exchange_record.h"
#include "link/exchanges.h"
#include "link/param_block.h"
#include "platform/serial/serial_device.h"

namespace oskaren::line {

enum class Outcome {
    Ok,
    Different,      // diff found the gateway holding other settings
    NotOpened,      // missing, busy, refused or not a serial device
    GatewayFailed,  // opened, but the gateway did not do what was asked
    Skipped,        // not worked on, since what it needed failed (a clone's source); never opened
};

// What happened on one port, for the text and JSON reports and the production log.
struct PortResult {
    NamedPort port;
    Outcome outcome = Outcome::Ok;
    std::string reason;   // one word for scripts, e.g. "busy", "no-answer", "verify-mismatch"
    std::string message;  // one line for people
    std::optional<GatewaySettings> settings;  // as last read from the gateway
    std::optional<SelfTestStatus> selfTest;
    std::vector<FieldDifference> differences;  // wanted (or file) against the gateway
    bool written = false;
    bool verified = false;
    bool writeSkipped = false;            // --if-different: the gateway held the settings already
    bool verifySkipped = false;           // --no-verify: written, not read back
    std::optional<ParamBlock> sentBlock;  // the block a write sent, acknowledged or not
    std::optional<ParamBlock> readBlock;  // the block last read, as received
    // A write's reads, as received: the block the gateway held before (--if-different,
    // --read-before), and the one it gave back to verify the write.
    std::optional<ParamBlock> foundBlock;
    std::optional<ParamBlock> readBackBlock;
    std::string received;  // a refused write's reply in hex, e.g. "55"; empty otherwise
    std::chrono::system_clock::time_point startedAt;  // the job's start and end on the clock
    std::chrono::system_clock::time_point endedAt;

    double elapsedMs = 0;       // from opening the port to the end of its last exchange
    std::uint32_t waitsMs = 0;  // the exchanges' fixed waits within elapsedMs, as slept
};

// Called when a port starts another step ("probing", "writing", ...), for the progress lines.
using StepReporter = std::function<void(const std::string& step)>;

// The word a port's result gives (in --json, the log and the trace) for what this exchange came
// to; null when it gives the port no reason to fail. verifying: a read that checks a write.
const char* ExchangeReason(const ExchangeRecord& record, bool verifying);

// Each exchange of a port's job with its word from ExchangeReason, as the job judged it.
using ReasonedExchangeObserver =
    std::function<void(const ExchangeRecord& record, const char* reason)>;

// What a port's job tells while it runs: its steps, and each exchange on its link (--trace).
struct PortHooks {
    StepReporter step;
    ReasonedExchangeObserver exchanges;  // empty: nothing is recorded
};

struct WritePlan {
    GatewaySettings settings;
    bool verify = true;
    bool onlyIfDifferent = false;
    bool readBefore = false;  // read what the gateway holds before writing, for the record
    // A gateway may restart to apply the block and stay silent for up to this long after its
    // acknowledgement: a read-back that draws nothing waits for it to answer the probe again,
    // then reads back once more. 0: the read-back is judged as it comes.
    int restartMs = 0;
    // Once the write is verified (or skipped as not needed), in the same open: the gateway's
    // channel self-test, whose fault fails the port.
    bool selfTest = false;
};

// Each opens the port on a link of its own, probes the gateway as the window's Connect does,
// then does its work and closes the port. Safe to run for different ports on different threads.
PortResult ProbePort(const NamedPort& port, const PortHooks& hooks);
PortResult SelfTestPort(const NamedPort& port, const PortHooks& hooks);
PortResult ReadPort(const NamedPort& port, const PortHooks& hooks);
PortResult WritePort(const NamedPort& port, const WritePlan& plan, const PortHooks& hooks);
PortResult DiffPort(const NamedPort& port, const GatewaySettings& file, const PortHooks& hooks);

// Which COM names there are, for a name that maps to nothing.
std::string KnownPortsText(const NamedPort& port);

// Whether a gateway answers the probe on port now, for a watch that looks again and again: the
// port is closed at once, with no settle after a look that finds none.
bool GatewayAnswers(const NamedPort& port);

// Why a port would not open, naming the other programs that hold it when it is busy.
std::string DescribeNotOpened(const NamedPort& port, const platform::SerialOpenResult& failure);

}  // namespace oskaren::line
