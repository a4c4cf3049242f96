#include "line/ports/port_jobs.h"

#include <chrono>
#include <system_error>

#include "line/ports/open_failure_words.h"
#include "link/hex_bytes.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "platform/serial/sleep.h"

namespace oskaren::line {
namespace {

const char* OpenFailureReason(platform::OpenFailure failure) {
    switch (failure) {
        case platform::OpenFailure::NoSuchDevice:
            return "missing";
        case platform::OpenFailure::Busy:
            return "busy";
        case platform::OpenFailure::AccessDenied:
            return "no-permission";
        case platform::OpenFailure::NotATerminal:
            return "not-a-serial-device";
        case platform::OpenFailure::NoDescriptors:
            return "no-descriptors";
        case platform::OpenFailure::LineRefused:
            return "line-refused";
        case platform::OpenFailure::None:
        case platform::OpenFailure::Other:
            break;
    }
    return "cannot-open";
}

// "55", "AA AA", or "AA and more" when bytes waited behind those taken.
std::string ReplyText(const ExchangeRecord& reply) {
    const std::string text = HexBytesText(reply.taken);
    return reply.behindTaken != 0 ? text + " and more" : text;
}

// One port's link and its timing, from the open to the end of the job.
class Session {
public:
    Session(const NamedPort& port, const PortHooks& hooks)
        : m_step(hooks.step),
          m_started(std::chrono::steady_clock::now()),
          m_sleptBefore(platform::SleptOnThisThread()) {
        m_result.port = port;
        // Each exchange's word is the one a failure of the port takes, and the trace's too.
        m_link.SetExchangeObserver([this, trace = hooks.exchanges](const ExchangeRecord& record) {
            m_reason = ExchangeReason(record, m_verifying);
            m_nothingCame = record.taken.empty() && record.discarded.empty();
            if (trace) {
                trace(record, m_reason);
            }
        });
        m_result.startedAt = std::chrono::system_clock::now();
    }

    // Opens and probes; false (and the result filled) when the gateway cannot be used.
    bool Connect() {
        m_step("opening");
        platform::SerialOpenResult failure;
        if (m_result.port.device.empty()) {
            failure.failure = platform::OpenFailure::NoSuchDevice;
        } else if (m_link.OpenDevice(m_result.port.device, GATEWAY_BAUD_RATE, &failure,
                                     m_result.port.holderSearch) == 1) {
            m_step("probing");
            const bool answered = ProbeGateway(m_link);
            // The holders were searched for while the probe waited; one found refuses the port.
            if (m_link.ConfirmOpen(&failure) != 1) {
                return Fail(Outcome::NotOpened, OpenFailureReason(failure.failure),
                            DescribeNotOpened(m_result.port, failure));
            }
            if (answered) {
                return true;
            }
            return FailExchange("no answer to the probe");
        }
        return Fail(Outcome::NotOpened, OpenFailureReason(failure.failure),
                    DescribeNotOpened(m_result.port, failure));
    }

    // Reads the block into the result's settings; verifying when it reads back a write.
    bool Read(const char* step, bool verifying = false) {
        m_step(step);
        m_verifying = verifying;
        ParamBlock block{};
        if (!ReadParamBlock(m_link, block)) {
            return false;
        }
        m_result.settings = UnpackParamBlock(block);
        m_result.readBlock = block;
        return true;
    }

    // Writes; on a refusal the result says whether the gateway stayed silent or what it said.
    bool Write(const GatewaySettings& settings) {
        m_step("writing");
        // As the window's write handler: the purge comes before the block is built and sent.
        m_link.PurgeAll();
        ExchangeRecord reply;
        m_result.sentBlock = PackParamBlock(settings);
        m_result.written = WriteParamBlock(m_link, *m_result.sentBlock, &reply);
        if (m_result.written) {
            return true;
        }
        if (reply.taken.empty()) {
            return FailExchange("the gateway did not acknowledge the write: no reply within " +
                                std::to_string(WRITE_WAIT_MS) + " ms");
        }
        m_result.received = ReplyText(reply);
        return FailExchange("the gateway refused the write: it replied " + m_result.received);
    }

    // After a write: whether the gateway answers the probe again within ms, probe after probe;
    // a restarting gateway says nothing until it is back.
    bool AnswersAgainWithin(int ms) {
        m_step("waiting for a restart");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (LookForGateway(m_link)) {
                return true;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Runs the channel self-test into the result; false (and the result failed) when a channel
    // is faulty or no status came back. done: the message of what went before, if anything.
    bool SelfTest(const std::string& done = "") {
        m_step("self-testing");
        const SelfTestStatus status = RunSelfTest(m_link);
        m_result.selfTest = status;
        const std::string before = done.empty() ? "" : done + "; ";
        if (!status.replied) {
            return FailExchange(before + "no self-test status came back");
        }
        if (!status.channelAOk || !status.channelBOk) {
            return FailExchange(before + std::string("channel A ") +
                                (status.channelAOk ? "normal" : "faulty") + ", channel B " +
                                (status.channelBOk ? "normal" : "faulty"));
        }
        return true;
    }

    bool Fail(Outcome outcome, const std::string& reason, const std::string& message) {
        m_result.outcome = outcome;
        m_result.reason = reason;
        m_result.message = message;
        return false;
    }
    // The gateway failed the port in the last exchange, which gives the reason.
    bool FailExchange(const std::string& message) {
        return Fail(Outcome::GatewayFailed, m_reason, message);
    }
    void Succeed(const std::string& message) {
        m_result.outcome = Outcome::Ok;
        m_result.message = message;
    }

    PortResult& Result() { return m_result; }
    // The last exchange drew not a byte, not even late.
    bool NothingCameBack() const { return m_nothingCame; }

    PortResult Finish() {
        m_link.ClosePort();
        m_result.endedAt = std::chrono::system_clock::now();
        m_result.elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started)
                .count();
        // The session runs on its port's thread, so what that thread slept is this port's waits.
        m_result.waitsMs =
            static_cast<std::uint32_t>(platform::SleptOnThisThread() - m_sleptBefore);
        return std::move(m_result);
    }

private:
    const StepReporter& m_step;
    std::chrono::steady_clock::time_point m_started;
    std::uint64_t m_sleptBefore;
    SerialLink m_link;
    PortResult m_result;
    bool m_verifying = false;
    const char* m_reason = nullptr;  // the last exchange's word
    bool m_nothingCame = false;
};

std::string Fields(const std::vector<FieldDifference>& differences) {
    std::string text;
    for (const FieldDifference& difference : differences) {
        text += (text.empty() ? "" : ", ") + difference.field;
    }
    return text;
}

}  // namespace

const char* ExchangeReason(const ExchangeRecord& record, bool verifying) {
    if (record.succeeded) {
        const bool channelFault = record.kind == ExchangeKind::SelfTest &&
                                  (record.taken.at(0) != ACK_OK || record.taken.at(1) != ACK_OK);
        return channelFault ? "channel-fault" : nullptr;
    }
    switch (record.kind) {
        case ExchangeKind::Probe:
            return "no-answer";
        case ExchangeKind::SelfTest:
            return "no-status";
        case ExchangeKind::ReadParams:
            return verifying ? "verify-read-failed" : "read-failed";
        case ExchangeKind::WriteParams:
            break;
    }
    return record.fault == ReplyFault::NoReply ? "no-answer" : "write-refused";
}

std::string KnownPortsText(const NamedPort& port) {
    if (port.known.empty()) {
        return "there are no ports now";
    }
    return "the ports now are " + port.known + " (oskarenctl ports shows what each is)";
}

std::string DescribeNotOpened(const NamedPort& port, const platform::SerialOpenResult& failure) {
    if (port.device.empty()) {
        // A folder that was planted, or left behind by another user, hides its ports silently.
        const std::string refusal = port.runtimeRefusal.empty() ? "" : "; " + port.runtimeRefusal;
        return port.name + " names no serial device now; " + KnownPortsText(port) + refusal;
    }
    std::string text = DescribeOpenFailure(failure);
    if (failure.failure == platform::OpenFailure::Busy) {
        // The run's search, if it is done in time; a program that holds only the lock file has
        // no descriptor to find.
        std::vector<platform::PortHolder> holders;
        if (port.holderSearch != nullptr) {
            holders = port.holderSearch->HoldersBy(port.device).value_or(holders);
        }
        if (holders.empty() && failure.holder.pid != 0) {
            holders.push_back(failure.holder);
        }
        if (!holders.empty()) {
            text.pop_back();  // the full stop, to make room for who holds it
            for (std::size_t i = 0; i < holders.size(); ++i) {
                text += (i == 0 ? " (held by " : ", ") + holders[i].program + " [" +
                        std::to_string(holders[i].pid) + "]";
            }
            text += ").";
        }
    }
    return text;
}

bool GatewayAnswers(const NamedPort& port) {
    SerialLink link;
    return !port.device.empty() && link.OpenDevice(port.device, GATEWAY_BAUD_RATE) == 1 &&
           ProbeAndClose(link);
}

PortResult ProbePort(const NamedPort& port, const PortHooks& hooks) {
    Session session(port, hooks);
    if (session.Connect()) {
        session.Succeed("the gateway answered");
    }
    return session.Finish();
}

PortResult SelfTestPort(const NamedPort& port, const PortHooks& hooks) {
    Session session(port, hooks);
    if (session.Connect() && session.SelfTest()) {
        session.Succeed("channel A normal, channel B normal");
    }
    return session.Finish();
}

PortResult ReadPort(const NamedPort& port, const PortHooks& hooks) {
    Session session(port, hooks);
    if (session.Connect()) {
        if (session.Read("reading")) {
            session.Succeed("read");
        } else {
            session.FailExchange("the settings could not be read");
        }
    }
    return session.Finish();
}

PortResult WritePort(const NamedPort& port, const WritePlan& plan, const PortHooks& hooks) {
    Session session(port, hooks);
    PortResult& result = session.Result();
    if (!session.Connect()) {
        return session.Finish();
    }
    if (plan.onlyIfDifferent || plan.readBefore) {
        if (!session.Read("comparing")) {
            session.FailExchange("the settings could not be read to compare them");
            return session.Finish();
        }
        result.foundBlock = result.readBlock;
        if (plan.onlyIfDifferent && CompareSettings(plan.settings, *result.settings).empty()) {
            result.writeSkipped = true;
            const std::string done = "already holds these settings; not written";
            if (!plan.selfTest || session.SelfTest(done)) {
                session.Succeed(done + (plan.selfTest ? "; channels A and B normal" : ""));
            }
            return session.Finish();
        }
    }
    if (!session.Write(plan.settings)) {
        return session.Finish();
    }
    if (!plan.verify) {
        result.verifySkipped = true;
        session.Succeed("written, not verified");
        return session.Finish();
    }
    const bool readBack =
        session.Read("verifying", true) ||
        (plan.restartMs > 0 && session.NothingCameBack() &&
         session.AnswersAgainWithin(plan.restartMs) && session.Read("verifying", true));
    if (!readBack) {
        session.FailExchange("written, but the settings could not be read back");
        return session.Finish();
    }
    result.readBackBlock = result.readBlock;
    result.differences = CompareSettings(plan.settings, *result.settings);
    if (!result.differences.empty()) {
        session.Fail(Outcome::GatewayFailed, "verify-mismatch",
                     "the gateway acknowledged the write but holds other values: " +
                         Fields(result.differences));
        return session.Finish();
    }
    result.verified = true;
    const std::string done = "written and verified";
    if (!plan.selfTest || session.SelfTest(done)) {
        session.Succeed(done + (plan.selfTest ? "; channels A and B normal" : ""));
    }
    return session.Finish();
}

PortResult DiffPort(const NamedPort& port, const GatewaySettings& file, const PortHooks& hooks) {
    Session session(port, hooks);
    PortResult& result = session.Result();
    if (session.Connect()) {
        if (!session.Read("reading")) {
            session.FailExchange("the settings could not be read");
        } else {
            result.differences = CompareSettings(file, *result.settings);
            if (result.differences.empty()) {
                session.Succeed("the gateway holds the file's settings");
            } else {
                session.Fail(
                    Outcome::Different, "different",
                    std::to_string(result.differences.size()) +
                        (result.differences.size() == 1 ? " field differs" : " fields differ"));
            }
        }
    }
    return session.Finish();
}

}  // namespace oskaren::line
