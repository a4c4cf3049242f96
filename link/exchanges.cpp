#include "link/exchanges.h"

#include <array>
#include <span>

#include "platform/serial/sleep.h"

namespace oskaren {
namespace {

// Purge, send, wait, then the exchange's one read. Returns the reply length.
std::size_t Exchange(SerialLink& link, std::span<const std::uint8_t> request, std::uint32_t waitMs,
                     std::span<std::uint8_t> reply) {
    link.PurgeAll();
    // A request that did not go out simply draws no reply.
    link.WriteBytes(request.data(), request.size());
    platform::Sleep(waitMs);
    return link.ReadBytes(reply.data(), reply.size());
}

// True when nothing waits behind what was taken. More bytes mean an over-long reply, or a late
// reply of an earlier exchange in front of this one's; neither may count as this reply.
bool NothingFurther(SerialLink& link) {
    std::uint8_t extra = 0;
    return link.ReadBytes(&extra, 1) == 0;
}

// The purge at the start of an exchange can run before a late reply arrives, so after a failure
// the link waits for the stragglers and drops them before it reports. Nothing arrives on a
// closed link.
void Settle(SerialLink& link) {
    if (link.IsOpen()) {
        platform::Sleep(SETTLE_MS);
        link.PurgeAll();
    }
}

// Settles after a failure; returns succeeded.
bool Judged(SerialLink& link, bool succeeded) {
    if (!succeeded) {
        Settle(link);
    }
    return succeeded;
}

bool IsAcknowledgement(SerialLink& link, std::size_t count, const std::uint8_t* reply) {
    return count == ACK_REPLY_SIZE && reply[0] == ACK_OK && NothingFurther(link);
}

}  // namespace

bool ProbeGateway(SerialLink& link) {
    const std::uint8_t request[] = {CMD_PROBE};
    std::array<std::uint8_t, PROBE_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, request, PROBE_WAIT_MS, reply);
    return Judged(link, IsAcknowledgement(link, count, reply.data()));
}

SelfTestStatus RunSelfTest(SerialLink& link) {
    const std::uint8_t request[] = {CMD_SELF_TEST};
    std::array<std::uint8_t, SELF_TEST_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, request, SELF_TEST_WAIT_MS, reply);
    SelfTestStatus status;
    if (Judged(link, count == SELF_TEST_REPLY_SIZE && NothingFurther(link))) {
        status.replied = true;
        status.channelAOk = reply[0] == ACK_OK;
        status.channelBOk = reply[1] == ACK_OK;
    }
    return status;
}

bool ReadParamBlock(SerialLink& link, ParamBlock& block) {
    std::array<std::uint8_t, READ_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, READ_REQUEST, READ_WAIT_MS, reply);
    const bool whole = count == PARAM_BLOCK_SIZE && NothingFurther(link);
    platform::Sleep(READ_AFTER_WAIT_MS);
    if (!Judged(link, whole)) {
        return false;
    }
    block = reply;
    return true;
}

bool WriteParamBlock(SerialLink& link, const ParamBlock& block, AckReply* reply) {
    link.WriteBytes(block.data(), block.size());
    platform::Sleep(WRITE_WAIT_MS);
    AckReply got;
    got.count = link.ReadBytes(got.bytes.data(), got.bytes.size());
    // Looked at before the settle, which drops whatever waits behind the reply.
    got.more = !NothingFurther(link);
    const bool acknowledged = got.count == ACK_REPLY_SIZE && got.bytes[0] == ACK_OK && !got.more;
    if (reply != nullptr) {
        *reply = got;
    }
    return Judged(link, acknowledged);
}

}  // namespace oskaren
