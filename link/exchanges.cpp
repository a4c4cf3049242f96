#include "link/exchanges.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/serial/sleep.h"

namespace oskaren {
namespace {

// One exchange on the line, from the purge to the report, keeping its record as it goes.
class ExchangeRun {
public:
    // settle false: the caller closes the port right after, which drops late replies.
    ExchangeRun(SerialLink& link, ExchangeKind kind, bool settle = true)
        : m_link(link), m_settle(settle) {
        m_record.kind = kind;
    }

    // purge false: the caller purged (a write's handler purges before it builds the block).
    void Send(std::span<const std::uint8_t> request, bool purge) {
        if (purge) {
            m_link.PurgeAll();
        }
        m_record.purgedBefore = m_link.TakeDiscarded();
        m_record.request.assign(request.begin(), request.end());
        // A request that did not go out simply draws no reply.
        m_record.sent = m_link.WriteBytes(request.data(), request.size()) == 1;
    }

    void Wait(std::uint32_t ms) {
        platform::Sleep(ms);
        m_record.waitMs += ms;
    }

    // The one read of the reply, then the look for bytes behind it. Returns the bytes taken.
    std::size_t Take(std::span<std::uint8_t> reply, std::size_t expected) {
        const std::size_t queued = m_link.QueuedBytes();
        const std::size_t count = m_link.ReadBytes(reply.data(), reply.size());
        m_record.taken.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(count));
        const std::size_t beyond = queued > count ? queued - count : 0;
        m_record.extraBytes = (count > expected ? count - expected : 0) + beyond;
        // Nothing arrives on a closed link.
        if (m_link.IsOpen()) {
            // Bytes of one reply may come with gaps; a moment's look could fall between two.
            SleepAfterTake(FURTHER_LOOK_MS);
            const std::size_t behind = m_link.QueuedBytes();
            m_record.lateBytes = behind > beyond ? behind - beyond : 0;
        }
        m_record.behindTaken = beyond + m_record.lateBytes;
        return count;
    }

    // A sleep after the take; the settle counts it.
    void SleepAfterTake(std::uint32_t ms) {
        platform::Sleep(ms);
        m_sinceTake += ms;
    }

    bool AnythingBehindTaken() const { return m_record.behindTaken != 0; }

    // The reply taken is the expected length with nothing behind it.
    bool Whole(std::size_t count, std::size_t expected) const {
        return count == expected && !AnythingBehindTaken();
    }
    ReplyFault FaultOf(std::size_t count, std::size_t expected) const {
        if (count == 0) {
            return ReplyFault::NoReply;
        }
        if (count < expected) {
            return ReplyFault::ShortReply;
        }
        return Whole(count, expected) ? ReplyFault::None : ReplyFault::LongReply;
    }

    // Settles after a failure, reports the record and returns succeeded.
    bool Finish(bool succeeded, ReplyFault fault) {
        // The purge at the start of an exchange can run before a late reply arrives, so after
        // a failure the link waits for the stragglers and drops them before it reports.
        if (!succeeded && m_settle && m_link.IsOpen()) {
            m_record.settleMs = SETTLE_MS > m_sinceTake ? SETTLE_MS - m_sinceTake : 0;
            platform::Sleep(m_record.settleMs);
            m_link.PurgeAll();
            m_record.discarded = m_link.TakeDiscarded();
        }
        m_record.succeeded = succeeded;
        m_record.fault = fault;
        m_link.Report(m_record);
        return succeeded;
    }

    const ExchangeRecord& Record() const { return m_record; }

private:
    SerialLink& m_link;
    bool m_settle;
    ExchangeRecord m_record;
    std::uint32_t m_sinceTake = 0;
};

// Probe and write: one ACK_OK and nothing behind it.
bool Acknowledged(ExchangeRun& run, std::span<std::uint8_t> reply) {
    const std::size_t count = run.Take(reply, ACK_REPLY_SIZE);
    ReplyFault fault = run.FaultOf(count, ACK_REPLY_SIZE);
    if (fault == ReplyFault::None && reply[0] != ACK_OK) {
        fault = ReplyFault::WrongValue;
    }
    return run.Finish(fault == ReplyFault::None, fault);
}

}  // namespace

bool ProbeGateway(SerialLink& link) {
    const std::uint8_t request[] = {CMD_PROBE};
    std::array<std::uint8_t, PROBE_REPLY_MAX> reply{};
    ExchangeRun run(link, ExchangeKind::Probe);
    run.Send(request, true);
    run.Wait(PROBE_WAIT_MS);
    return Acknowledged(run, reply);
}

bool LookForGateway(SerialLink& link) {
    const std::uint8_t request[] = {CMD_PROBE};
    std::array<std::uint8_t, PROBE_REPLY_MAX> reply{};
    ExchangeRun run(link, ExchangeKind::Probe, false);
    run.Send(request, true);
    run.Wait(PROBE_WAIT_MS);
    return Acknowledged(run, reply);
}

bool ProbeAndClose(SerialLink& link) {
    const bool answered = LookForGateway(link);
    link.ClosePort();
    return answered;
}

SelfTestStatus RunSelfTest(SerialLink& link) {
    const std::uint8_t request[] = {CMD_SELF_TEST};
    std::array<std::uint8_t, SELF_TEST_REPLY_MAX> reply{};
    ExchangeRun run(link, ExchangeKind::SelfTest);
    run.Send(request, true);
    run.Wait(SELF_TEST_WAIT_MS);
    const std::size_t count = run.Take(reply, SELF_TEST_REPLY_SIZE);
    const ReplyFault fault = run.FaultOf(count, SELF_TEST_REPLY_SIZE);
    SelfTestStatus status;
    if (run.Finish(fault == ReplyFault::None, fault)) {
        status.replied = true;
        status.channelAOk = reply[0] == ACK_OK;
        status.channelBOk = reply[1] == ACK_OK;
    }
    return status;
}

bool ReadParamBlock(SerialLink& link, ParamBlock& block) {
    std::array<std::uint8_t, READ_REPLY_MAX> reply{};
    ExchangeRun run(link, ExchangeKind::ReadParams);
    run.Send(READ_REQUEST, true);
    run.Wait(READ_WAIT_MS);
    const std::size_t count = run.Take(reply, PARAM_BLOCK_SIZE);
    const ReplyFault fault = run.FaultOf(count, PARAM_BLOCK_SIZE);
    run.SleepAfterTake(READ_AFTER_WAIT_MS);
    if (!run.Finish(fault == ReplyFault::None, fault)) {
        return false;
    }
    block = reply;
    return true;
}

bool WriteParamBlock(SerialLink& link, const ParamBlock& block, ExchangeRecord* record) {
    std::array<std::uint8_t, WRITE_REPLY_MAX> taken{};
    ExchangeRun run(link, ExchangeKind::WriteParams);
    run.Send(block, false);
    run.Wait(WRITE_WAIT_MS);
    const bool acknowledged = Acknowledged(run, taken);
    if (record != nullptr) {
        *record = run.Record();
    }
    return acknowledged;
}

}  // namespace oskaren
